// Copies, moves and deletes the files of one datastore, made by Datastore::NewFileManager.
//
// Names are relative to the manager's datastore ("vm/a.txt"), or name any datastore in brackets
// ("[ds2] vm/a.txt"). Virtual disks (".qdsk") go to the virtual-disk manager, every other file to
// the file manager. Each operation waits for the task it starts and returns only its error;
// progress goes to the sink WithProgress put into the context for this manager (and its copies),
// if any. With Force, copies and moves overwrite, and a disk is first made deletable by taking
// the "ddb.deletable" line out of its descriptor file.
//
// Failures of the server, of tasks and of transfers are returned unchanged and never retried.
// The one line written to the process's standard log (base::stdlog) is that of a failed disk
// delete after an attempt to make the disk deletable. A service content without a file manager
// or a virtual-disk manager fails the operations that need it with ErrNoFileManager or
// ErrNoVirtualDiskManager.
//
// The manager holds no state besides its fields; its operations may run at once from several
// threads, each with its own context. A sink serves one operation: the wait closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/progress/report.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/datastore.h"
#include "torvane/object/datastore_path.h"
#include "torvane/object/file_manager.h"
#include "torvane/object/virtual_disk_manager.h"

namespace peldor::torvane::object {

// "the service content names no file manager".
extern const base::Error ErrNoFileManager;
// "the service content names no virtual-disk manager".
extern const base::Error ErrNoVirtualDiskManager;

class DatastoreFileManager {
 public:
  // The source side's datacenter (none when empty).
  std::optional<object::Datacenter> Datacenter;
  // The datastore a name without brackets is on.
  object::Datastore Datastore;
  object::FileManager FileManager;
  object::VirtualDiskManager VirtualDiskManager;
  // Overwrite on copies and moves; make a disk deletable before deleting it.
  bool Force = false;
  // The destination side's datacenter of copies and moves (none when empty).
  std::optional<object::Datacenter> DatacenterTarget;
  // The largest descriptor file a disk is made deletable in; a larger one is left unchanged.
  std::int64_t MaxDescriptorBytes = std::int64_t{1} << 20;

  // A context under `ctx` that carries `sink` for this manager and its copies.
  base::Context WithProgress(const base::Context& ctx,
                             std::shared_ptr<dal25::progress::Sinker> sink) const;
  // `name` as it parses, else on the manager's datastore.
  DatastorePath Path(std::string_view name) const;

  // DeleteVirtualDisk for a name with the extension ".qdsk", else DeleteFile.
  base::Error Delete(const base::Context& ctx, std::string_view name) const;
  base::Error DeleteFile(const base::Context& ctx, std::string_view name) const;
  // With Force, first takes "ddb.deletable" out of the disk's descriptor (which must be on the
  // manager's datastore); a failure of that is written to the standard log only when the delete
  // fails too.
  base::Error DeleteVirtualDisk(const base::Context& ctx, std::string_view name) const;
  base::Error CopyFile(const base::Context& ctx, std::string_view src, std::string_view dst) const;
  // CopyFile, or the virtual-disk manager's copy (without a disk specification) for a disk.
  base::Error Copy(const base::Context& ctx, std::string_view src, std::string_view dst) const;
  base::Error MoveFile(const base::Context& ctx, std::string_view src, std::string_view dst) const;
  // MoveFile, or the virtual-disk manager's move for a disk.
  base::Error Move(const base::Context& ctx, std::string_view src, std::string_view dst) const;

 private:
  struct Progress {
    std::shared_ptr<const void> owner;  // keeps the key's address from being reused
    std::shared_ptr<dal25::progress::Sinker> sink;
  };
  using ProgressKey = base::ContextKey<Progress>;

  // Waits for a started task with this manager's sink from `ctx`, if any.
  base::Error Wait(const base::Context& ctx, const base::Result<Task>& started) const;
  base::Error markDiskAsDeletable(const base::Context& ctx, const DatastorePath& disk) const;
  const object::Datacenter* Source() const { return Datacenter ? &*Datacenter : nullptr; }
  const object::Datacenter* Target() const {
    return DatacenterTarget ? &*DatacenterTarget : nullptr;
  }

  // The manager's identity, shared by its copies.
  std::shared_ptr<const ProgressKey> key_ =
      std::make_shared<const ProgressKey>(ProgressKey{"datastore file manager progress"});
};

}  // namespace peldor::torvane::object
