// The wrapper of the service's virtual-disk manager, made from the client alone: its reference is
// VirtualDiskManager of the client's service content (empty when the content names none). It
// copies, creates, moves, deletes, inflates and shrinks disk files on datastores, reads and sets
// their identifiers, reports what a disk file is made of and makes child disks.
//
// Names are datastore path texts ("[ds1] vm/a.qdsk"). A datacenter given as null (or an empty
// optional) is left out of the request. Tasks are returned as soon as the server has accepted
// them; the caller waits on them. QueryVirtualDiskInfo decodes a result whose type names are
// registered by RegisterTypes (virtual_disk_info.h), which the program calls once at start-up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "torvane/dal25/types/vm_config.h"
#include "torvane/object/common.h"
#include "torvane/object/virtual_disk_info.h"

namespace peldor::torvane::object {

struct Datacenter;

struct VirtualDiskManager : Common {
  using Common::Common;

  // CopyVirtualDisk_Task; `destSpec` is not sent when it holds nothing, `force` always is.
  base::Result<Task> CopyVirtualDisk(const base::Context& ctx, const std::string& sourceName,
                                     const Datacenter* sourceDatacenter,
                                     const std::string& destName, const Datacenter* destDatacenter,
                                     types::BaseVirtualDiskSpec destSpec, bool force) const;
  // CreateVirtualDisk_Task with `spec` of any disk specification kind.
  base::Result<Task> CreateVirtualDisk(const base::Context& ctx, const std::string& name,
                                       const Datacenter* datacenter,
                                       types::BaseVirtualDiskSpec spec) const;
  // MoveVirtualDisk_Task; `force` is always sent.
  base::Result<Task> MoveVirtualDisk(const base::Context& ctx, const std::string& sourceName,
                                     const Datacenter* sourceDatacenter,
                                     const std::string& destName, const Datacenter* destDatacenter,
                                     bool force) const;
  base::Result<Task> DeleteVirtualDisk(const base::Context& ctx, const std::string& name,
                                       const Datacenter* dc) const;
  base::Result<Task> InflateVirtualDisk(const base::Context& ctx, const std::string& name,
                                        const Datacenter* dc) const;
  // ShrinkVirtualDisk_Task; `copy` is sent as given, not at all when empty.
  base::Result<Task> ShrinkVirtualDisk(const base::Context& ctx, const std::string& name,
                                       const Datacenter* dc, std::optional<bool> copy) const;
  // The disk's identifier; "" when the server answers none.
  base::Result<std::string> QueryVirtualDiskUuid(const base::Context& ctx, const std::string& name,
                                                 const Datacenter* dc) const;
  base::Error SetVirtualDiskUuid(const base::Context& ctx, const std::string& name,
                                 const Datacenter* dc, const std::string& uuid) const;

  // The disk `name` and, with `includeParents`, the disks it is based on, as the server's
  // QueryVirtualDiskInfo_Task reports them once the task has ended. A task that fails gives its
  // error; a result of another kind than the list of disks is an error.
  base::Result<std::vector<VirtualDiskInfo>> QueryVirtualDiskInfo(const base::Context& ctx,
                                                                  const std::string& name,
                                                                  const Datacenter* dc,
                                                                  bool includeParents) const;
  // CreateChildDisk_Task: a child `name` (on `dc`) of the disk `parent` (on `pdc`), a linked
  // clone when `linked`.
  base::Result<Task> CreateChildDisk(const base::Context& ctx, const std::string& parent,
                                     const Datacenter* pdc, const std::string& name,
                                     const Datacenter* dc, bool linked) const;
};

inline VirtualDiskManager NewVirtualDiskManager(std::shared_ptr<dal25::Client> c) {
  types::ManagedObjectReference r =
      c->ServiceContent.VirtualDiskManager.value_or(types::ManagedObjectReference{});
  return VirtualDiskManager(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
