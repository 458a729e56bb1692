// The wrapper of a virtual machine ("VirtualMachine"): power, guest, clone, relocation,
// reconfiguration, device, disk, snapshot, template, migration, tools-installer and export
// operations; reads of its state; waits for its power state and its guest's addresses; and the
// changed-block query of one of its disks.
//
// The tasks are returned as soon as the server has accepted them, except where an operation
// says it waits. Wrappers made from references the server returns (hosts, pools, leases) get
// the machine's client and no inventory path. A wait blocks the calling thread until its
// condition holds, the wait fails or the context is cancelled; a cancelled wait ends without
// error (unless cancelling it on the server fails) and gives what it had seen by then.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/types/vm_data.h"
#include "torvane/object/common.h"
#include "torvane/object/datastore.h"
#include "torvane/object/folder.h"
#include "torvane/object/host_system.h"
#include "torvane/object/resource_pool.h"
#include "torvane/object/virtual_device_list.h"
#include "torvane/trelv/lease.h"

namespace peldor::torvane::object {

struct VirtualMachine : Common {
  using Common::Common;

  // Power and guest. PowerOn names no host.
  base::Result<Task> PowerOn(const base::Context& ctx) const;
  base::Result<Task> PowerOff(const base::Context& ctx) const;
  base::Result<Task> Reset(const base::Context& ctx) const;
  base::Result<Task> Suspend(const base::Context& ctx) const;
  base::Error ShutdownGuest(const base::Context& ctx) const;
  base::Error RebootGuest(const base::Context& ctx) const;
  base::Error RefreshStorageInfo(const base::Context& ctx) const;
  base::Error MarkAsTemplate(const base::Context& ctx) const;
  // UnregisterVM: the machine leaves the inventory, its files stay.
  base::Error Unregister(const base::Context& ctx) const;
  base::Error MountToolsInstaller(const base::Context& ctx) const;
  base::Error UnmountToolsInstaller(const base::Context& ctx) const;
  base::Error Answer(const base::Context& ctx, std::string questionId,
                     std::string answerChoice) const;
  // The number of key events the server took.
  base::Result<std::int32_t> PutUsbScanCodes(const base::Context& ctx,
                                             types::UsbScanCodeSpec spec) const;
  base::Result<types::VirtualMachineTicket> AcquireTicket(const base::Context& ctx,
                                                          std::string ticketType) const;

  // Copies and moves.
  base::Result<Task> Clone(const base::Context& ctx, const object::Folder& folder, std::string name,
                           types::VirtualMachineCloneSpec spec) const;
  base::Result<Task> InstantClone(const base::Context& ctx,
                                  types::VirtualMachineInstantCloneSpec spec) const;
  base::Result<Task> Customize(const base::Context& ctx, types::CustomizationSpec spec) const;
  base::Result<Task> Relocate(const base::Context& ctx, types::VirtualMachineRelocateSpec spec,
                              types::VirtualMachineMovePriority priority) const;
  base::Result<Task> Reconfigure(const base::Context& ctx,
                                 types::VirtualMachineConfigSpec spec) const;
  // `pool` and `host` are sent only when given.
  base::Result<Task> Migrate(const base::Context& ctx, const object::ResourcePool* pool,
                             const object::HostSystem* host,
                             types::VirtualMachineMovePriority priority,
                             types::VirtualMachinePowerState state) const;
  // Turns a template back into a machine in `pool` (and on `host` when given).
  base::Error MarkAsVirtualMachine(const base::Context& ctx, const object::ResourcePool& pool,
                                   const object::HostSystem* host) const;
  base::Result<Task> UpgradeTools(const base::Context& ctx, std::string installerOptions) const;
  base::Result<Task> UpgradeVM(const base::Context& ctx, std::string version) const;
  // ExportVm: the lease through which the machine's files are read out.
  base::Result<trelv::Lease> Export(const base::Context& ctx) const;

  // Snapshots. `consolidate` is sent only when given; `suppressPowerOn` always.
  base::Result<Task> CreateSnapshot(const base::Context& ctx, std::string name,
                                    std::string description, bool memory, bool quiesce) const;
  base::Result<Task> RemoveAllSnapshot(const base::Context& ctx,
                                       std::optional<bool> consolidate) const;
  base::Result<Task> RevertToCurrentSnapshot(const base::Context& ctx, bool suppressPowerOn) const;
  // The snapshot `name` designates: a snapshot's name when no other bears it, its reference's
  // value, or its path from a root (names joined by "/", cleaned as a path). Fails with "no
  // snapshots for this VM", "snapshot \"<name>\" not found" or "\"<name>\" resolves to <n>
  // snapshots".
  base::Result<types::ManagedObjectReference> FindSnapshot(const base::Context& ctx,
                                                           std::string_view name) const;
  // RemoveSnapshot_Task and RevertToSnapshot_Task, sent on the snapshot FindSnapshot gives (a
  // failed lookup sends nothing).
  base::Result<Task> RemoveSnapshot(const base::Context& ctx, std::string_view name,
                                    bool removeChildren, std::optional<bool> consolidate) const;
  base::Result<Task> RevertToSnapshot(const base::Context& ctx, std::string_view name,
                                      bool suppressPowerOn) const;

  // Reads of the machine's current state.
  base::Result<types::VirtualMachinePowerState> PowerState(const base::Context& ctx) const;
  base::Result<bool> IsTemplate(const base::Context& ctx) const;
  // True only for the tools status "guestToolsRunning"; false without guest information.
  base::Result<bool> IsToolsRunning(const base::Context& ctx) const;
  // "config.uuid"; empty when it cannot be read or the machine has no configuration.
  std::string UUID(const base::Context& ctx) const;
  // None, without error, when the machine has no configuration.
  base::Result<std::optional<types::VirtualMachineBootOptions>> BootOptions(
      const base::Context& ctx) const;
  // The machine's devices; a machine without configuration fails with "<reference> Config is
  // not available, connectionState=<state>".
  base::Result<VirtualDeviceList> Device(const base::Context& ctx) const;
  // The host the machine runs on; fails with "VM doesn't have a HostSystem" without one.
  base::Result<object::HostSystem> HostSystem(const base::Context& ctx) const;
  // Fails with "VM doesn't have a resourcePool" without one.
  base::Result<object::ResourcePool> ResourcePool(const base::Context& ctx) const;
  // What the machine's environment browser says a host offers it; may be absent.
  base::Result<std::optional<types::ConfigTarget>> QueryConfigTarget(
      const base::Context& ctx) const;

  // Device changes, each a reconfiguration that is awaited. Only disks carry a file operation:
  // an added disk "create" (none for a disk of capacity 0 that is no child disk: its file
  // exists), an edited one "replace", a removed one "destroy", or none with `keepFiles`.
  base::Error AddDevice(const base::Context& ctx, const VirtualDeviceList& devices) const;
  base::Error EditDevice(const base::Context& ctx, const VirtualDeviceList& devices) const;
  base::Error RemoveDevice(const base::Context& ctx, bool keepFiles,
                           const VirtualDeviceList& devices) const;
  base::Error SetBootOptions(const base::Context& ctx,
                             types::VirtualMachineBootOptions options) const;
  // Attach and detach a first-class disk known by its id; both wait for their task.
  base::Error AttachDisk(const base::Context& ctx, std::string id, const Datastore& datastore,
                         std::int32_t controllerKey, std::int32_t unitNumber) const;
  base::Error DetachDisk(const base::Context& ctx, std::string id) const;

  // Waits until "summary.runtime.powerState" is `state`.
  base::Error WaitForPowerState(const base::Context& ctx,
                                types::VirtualMachinePowerState state) const;
  // Waits for "guest.ipAddress" and gives it. With exactly one flag, and that true, only an
  // IPv4 address (an IPv4-mapped IPv6 one counts) ends the wait.
  base::Result<std::string> WaitForIP(const base::Context& ctx,
                                      const std::vector<bool>& v4 = {}) const;
  // Waits until each of the machine's network cards (or of `devices`, card names or MAC
  // addresses) has an address in "guest.net" (only IPv4 ones with `v4`), and gives the
  // addresses by MAC address.
  base::Result<std::map<std::string, std::vector<std::string>>> WaitForNetIP(
      const base::Context& ctx, bool v4, const std::vector<std::string>& devices = {}) const;

  // The areas of `disk` changed since `baseSnapshot` (up to `curSnapshot`, or the present when
  // null), from byte `offset` on.
  base::Result<types::DiskChangeInfo> QueryChangedDiskAreas(
      const base::Context& ctx, const types::ManagedObjectReference& baseSnapshot,
      const types::ManagedObjectReference* curSnapshot, const types::VirtualDisk& disk,
      std::int64_t offset) const;
};

inline constexpr auto NewVirtualMachine = &New<VirtualMachine>;

}  // namespace peldor::torvane::object
