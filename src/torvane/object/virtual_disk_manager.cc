/*
 * Turns eight of the manager's operations into one call of Plain each. The first template argument
 * picks the service method, the second the form of the answer: AsTask for the six operations that
 * start a task, AsValue for the identifier query and AsNone where only an error comes back. No
 * state is kept here between calls, and none of these methods waits for a task, so a failure
 * during the work shows only when the caller waits on the Task.
 */
#include "torvane/object/virtual_disk_manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {

namespace methods = dal25::methods;

// Source and destination are two pairs of the same types, so swapping them would compile and copy
// the wrong way round. `destSpec` is taken by value and moved on, which spares a second copy.
base::Result<Task> VirtualDiskManager::CopyVirtualDisk(
    const base::Context& ctx, const std::string& sourceName, const Datacenter* sourceDatacenter,
    const std::string& destName, const Datacenter* destDatacenter,
    types::BaseVirtualDiskSpec destSpec, bool force) const {
  return Plain<methods::CopyVirtualDisk_Task, AsTask>(ctx, *this, sourceName, sourceDatacenter,
                                                      destName, destDatacenter, std::move(destSpec),
                                                      force);
}

base::Result<Task> VirtualDiskManager::CreateVirtualDisk(const base::Context& ctx,
                                                         const std::string& name,
                                                         const Datacenter* datacenter,
                                                         types::BaseVirtualDiskSpec spec) const {
  return Plain<methods::CreateVirtualDisk_Task, AsTask>(ctx, *this, name, datacenter,
                                                        std::move(spec));
}

base::Result<Task> VirtualDiskManager::MoveVirtualDisk(
    const base::Context& ctx, const std::string& sourceName, const Datacenter* sourceDatacenter,
    const std::string& destName, const Datacenter* destDatacenter, bool force) const {
  return Plain<methods::MoveVirtualDisk_Task, AsTask>(ctx, *this, sourceName, sourceDatacenter,
                                                      destName, destDatacenter, force);
}

// Success means the deletion was started; wait on the task before relying on the file being gone.
base::Result<Task> VirtualDiskManager::DeleteVirtualDisk(const base::Context& ctx,
                                                         const std::string& name,
                                                         const Datacenter* dc) const {
  return Plain<methods::DeleteVirtualDisk_Task, AsTask>(ctx, *this, name, dc);
}

base::Result<Task> VirtualDiskManager::InflateVirtualDisk(const base::Context& ctx,
                                                          const std::string& name,
                                                          const Datacenter* dc) const {
  return Plain<methods::InflateVirtualDisk_Task, AsTask>(ctx, *this, name, dc);
}

// `copy` has three states: empty, false and true. It is passed on as an optional because
// unwrapping it with a default would turn "not given" into an explicit choice.
base::Result<Task> VirtualDiskManager::ShrinkVirtualDisk(const base::Context& ctx,
                                                         const std::string& name,
                                                         const Datacenter* dc,
                                                         std::optional<bool> copy) const {
  return Plain<methods::ShrinkVirtualDisk_Task, AsTask>(ctx, *this, name, dc, copy);
}

// The answer is the string itself, so there is no task to wait on.
base::Result<std::string> VirtualDiskManager::QueryVirtualDiskUuid(const base::Context& ctx,
                                                                   const std::string& name,
                                                                   const Datacenter* dc) const {
  return Plain<methods::QueryVirtualDiskUuid, AsValue>(ctx, *this, name, dc);
}

// With no value to return, the outcome is the error alone, which tests false on success.
base::Error VirtualDiskManager::SetVirtualDiskUuid(const base::Context& ctx,
                                                   const std::string& name, const Datacenter* dc,
                                                   const std::string& uuid) const {
  return Plain<methods::SetVirtualDiskUuid, AsNone>(ctx, *this, name, dc, uuid);
}

}  // namespace peldor::torvane::object
