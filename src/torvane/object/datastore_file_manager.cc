/*
 * Each operation first checks that the manager it needs has a reference, then completes its names
 * through Path and starts a server task. Wait takes the result of that start and turns either its
 * failure or the task's outcome into the one error returned. Copy, Move and Delete choose between
 * the disk call and their plain-file counterpart, which can also be called directly for a disk
 * name. The progress sink travels in the context, stored by WithProgress and found again by Wait
 * under the manager's key.
 */
#include "torvane/object/datastore_file_manager.h"

#include <vector>

#include "base/stdlog/stdlog.h"

namespace peldor::torvane::object {
namespace {

// The extension of the name's last element, dot included ("" for none).
std::string_view ExtensionOf(std::string_view name) {
  // The index is lowered before it is used, so name[i] stays in range, and an empty name ends the
  // loop at once. A slash stops the scan: "vm.d/disk" gives "", while "a.b.qdsk" gives ".qdsk".
  for (std::size_t i = name.size(); i-- > 0 && name[i] != '/';) {
    if (name[i] == '.') return name.substr(i);
  }
  return {};
}

bool HasReference(const Common& manager) { return !manager.Reference().Value.empty(); }

}  // namespace

const base::Error ErrNoFileManager = base::Error::New("the service content names no file manager");
const base::Error ErrNoVirtualDiskManager =
    base::Error::New("the service content names no virtual-disk manager");

DatastoreFileManager Datastore::NewFileManager(const Datacenter* datacenter, bool force) const {
  DatastoreFileManager m;
  if (datacenter != nullptr) {
    // Both sides start out as the same datacenter; a caller copying to another one replaces
    // DatacenterTarget afterwards.
    m.Datacenter = *datacenter;
    m.DatacenterTarget = *datacenter;
  }
  m.Datastore = *this;
  // A service content without a file manager gives an empty reference here instead of a failure.
  // HasReference refuses it later, in the operation that needs the manager.
  m.FileManager = New<object::FileManager>(
      c, c->ServiceContent.FileManager.value_or(types::ManagedObjectReference{}));
  m.VirtualDiskManager = NewVirtualDiskManager(c);
  m.Force = force;
  return m;
}

base::Context DatastoreFileManager::WithProgress(
    const base::Context& ctx, std::shared_ptr<dal25::progress::Sinker> sink) const {
  // The value holds key_ as its owner too, so the key outlives the manager while the context
  // exists. Otherwise a new manager's key could land at the same address and pick up this sink.
  return base::WithValue(ctx, *key_, Progress{key_, std::move(sink)});
}

DatastorePath DatastoreFileManager::Path(std::string_view name) const {
  DatastorePath p;
  if (p.FromString(name)) return p;
  return {Datastore.Name(), std::string(name)};
}

base::Error DatastoreFileManager::Wait(const base::Context& ctx,
                                       const base::Result<Task>& started) const {
  // A failed start has no task to wait for.
  if (started.err) return started.err;
  std::vector<std::shared_ptr<dal25::progress::Sinker>> sinks;
  if (const Progress* progress = ctx.Value(*key_); progress != nullptr && progress->sink) {
    sinks.push_back(progress->sink);
  }
  return started.value.WaitForResult(ctx, sinks).err;
}

base::Error DatastoreFileManager::Delete(const base::Context& ctx, std::string_view name) const {
  // The comparison is exact, so "x.QDSK" goes to DeleteFile.
  if (ExtensionOf(name) == ".qdsk") return DeleteVirtualDisk(ctx, name);
  return DeleteFile(ctx, name);
}

base::Error DatastoreFileManager::DeleteFile(const base::Context& ctx,
                                             std::string_view name) const {
  if (!HasReference(FileManager)) return ErrNoFileManager;
  return Wait(ctx, FileManager.DeleteDatastoreFile(ctx, Path(name).String(), Source()));
}

base::Error DatastoreFileManager::DeleteVirtualDisk(const base::Context& ctx,
                                                    std::string_view name) const {
  if (!HasReference(VirtualDiskManager)) return ErrNoVirtualDiskManager;
  const DatastorePath p = Path(name);
  // Kept aside instead of returned: a failed attempt to edit the descriptor does not stop the
  // delete.
  base::Error marked;
  if (Force) marked = markDiskAsDeletable(ctx, p);
  base::Result<Task> started = VirtualDiskManager.DeleteVirtualDisk(ctx, p.String(), Source());
  if (started.err) {
    base::stdlog::Printf("markDiskAsDeletable(%s): %s", p.String(), marked);
    return started.err;
  }
  return Wait(ctx, started);
}

base::Error DatastoreFileManager::CopyFile(const base::Context& ctx, std::string_view src,
                                           std::string_view dst) const {
  if (!HasReference(FileManager)) return ErrNoFileManager;
  return Wait(ctx, FileManager.CopyDatastoreFile(ctx, Path(src).String(), Source(),
                                                 Path(dst).String(), Target(), Force));
}

base::Error DatastoreFileManager::Copy(const base::Context& ctx, std::string_view src,
                                       std::string_view dst) const {
  // The source alone decides: copying "a.txt" to "b.qdsk" is a plain file copy. CopyFile gets the
  // names as given and resolves them itself.
  const DatastorePath from = Path(src);
  if (!from.IsQDSK()) return CopyFile(ctx, src, dst);
  if (!HasReference(VirtualDiskManager)) return ErrNoVirtualDiskManager;
  return Wait(ctx, VirtualDiskManager.CopyVirtualDisk(ctx, from.String(), Source(),
                                                      Path(dst).String(), Target(), {}, Force));
}

base::Error DatastoreFileManager::MoveFile(const base::Context& ctx, std::string_view src,
                                           std::string_view dst) const {
  if (!HasReference(FileManager)) return ErrNoFileManager;
  return Wait(ctx, FileManager.MoveDatastoreFile(ctx, Path(src).String(), Source(),
                                                 Path(dst).String(), Target(), Force));
}

base::Error DatastoreFileManager::Move(const base::Context& ctx, std::string_view src,
                                       std::string_view dst) const {
  // As in Copy, the destination's extension plays no part in the choice.
  const DatastorePath from = Path(src);
  if (!from.IsQDSK()) return MoveFile(ctx, src, dst);
  if (!HasReference(VirtualDiskManager)) return ErrNoVirtualDiskManager;
  return Wait(ctx, VirtualDiskManager.MoveVirtualDisk(ctx, from.String(), Source(),
                                                      Path(dst).String(), Target(), Force));
}

}  // namespace peldor::torvane::object
