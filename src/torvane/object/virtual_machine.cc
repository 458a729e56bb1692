/*
 * Sends a virtual machine's operations to the server and reads parts of its state. An operation
 * passes its arguments to Plain, whose first template argument picks the method and whose second
 * decides what the caller gets: a Task, only an error, the returned value, or a wrapper such as a
 * lease. A read asks Properties for just the paths it needs, filling a local record that is
 * dropped on return, so nothing is cached and each call sees the state of that moment.
 * QueryConfigTarget joins the two, reading a reference first and then calling a method on it.
 */
#include "torvane/object/virtual_machine.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// No host: the server picks one.
const std::optional<types::ManagedObjectReference> kAnyHost;

}  // namespace

// An error here means the request itself failed; a failure while powering on shows up only when
// the returned Task is waited for.
base::Result<Task> VirtualMachine::PowerOn(const base::Context& ctx) const {
  return Plain<methods::PowerOnVM_Task, AsTask>(ctx, *this);
}

base::Result<Task> VirtualMachine::PowerOff(const base::Context& ctx) const {
  return Plain<methods::PowerOffVM_Task, AsTask>(ctx, *this);
}

base::Result<Task> VirtualMachine::Reset(const base::Context& ctx) const {
  return Plain<methods::ResetVM_Task, AsTask>(ctx, *this);
}

base::Result<Task> VirtualMachine::Suspend(const base::Context& ctx) const {
  return Plain<methods::SuspendVM_Task, AsTask>(ctx, *this);
}

// With AsNone there is no Task to wait on, so success tells only that the call was answered
// without an error. A caller that needs the machine to be off has to follow up with
// WaitForPowerState.
base::Error VirtualMachine::ShutdownGuest(const base::Context& ctx) const {
  return Plain<methods::ShutdownGuest, AsNone>(ctx, *this);
}

base::Error VirtualMachine::RebootGuest(const base::Context& ctx) const {
  return Plain<methods::RebootGuest, AsNone>(ctx, *this);
}

base::Error VirtualMachine::RefreshStorageInfo(const base::Context& ctx) const {
  return Plain<methods::RefreshStorageInfo, AsNone>(ctx, *this);
}

base::Error VirtualMachine::MarkAsTemplate(const base::Context& ctx) const {
  return Plain<methods::MarkAsTemplate, AsNone>(ctx, *this);
}

base::Error VirtualMachine::Unregister(const base::Context& ctx) const {
  return Plain<methods::UnregisterVM, AsNone>(ctx, *this);
}

base::Error VirtualMachine::MountToolsInstaller(const base::Context& ctx) const {
  return Plain<methods::MountToolsInstaller, AsNone>(ctx, *this);
}

base::Error VirtualMachine::UnmountToolsInstaller(const base::Context& ctx) const {
  return Plain<methods::UnmountToolsInstaller, AsNone>(ctx, *this);
}

// Both arguments are plain strings, so swapping the question's id and the choice would still
// compile.
base::Error VirtualMachine::Answer(const base::Context& ctx, std::string questionId,
                                   std::string answerChoice) const {
  return Plain<methods::AnswerVM, AsNone>(ctx, *this, std::move(questionId),
                                          std::move(answerChoice));
}

// AsValue hands back the value in the response itself, with no task in between.
base::Result<std::int32_t> VirtualMachine::PutUsbScanCodes(const base::Context& ctx,
                                                           types::UsbScanCodeSpec spec) const {
  return Plain<methods::PutUsbScanCodes, AsValue>(ctx, *this, std::move(spec));
}

base::Result<types::VirtualMachineTicket> VirtualMachine::AcquireTicket(
    const base::Context& ctx, std::string ticketType) const {
  return Plain<methods::AcquireTicket, AsValue>(ctx, *this, std::move(ticketType));
}

// The folder is a reference and so must be given, unlike the pointers Migrate takes for its
// optional targets.
base::Result<Task> VirtualMachine::Clone(const base::Context& ctx, const object::Folder& folder,
                                         std::string name,
                                         types::VirtualMachineCloneSpec spec) const {
  return Plain<methods::CloneVM_Task, AsTask>(ctx, *this, folder, std::move(name), std::move(spec));
}

base::Result<Task> VirtualMachine::InstantClone(const base::Context& ctx,
                                                types::VirtualMachineInstantCloneSpec spec) const {
  return Plain<methods::InstantClone_Task, AsTask>(ctx, *this, std::move(spec));
}

base::Result<Task> VirtualMachine::Customize(const base::Context& ctx,
                                             types::CustomizationSpec spec) const {
  return Plain<methods::CustomizeVM_Task, AsTask>(ctx, *this, std::move(spec));
}

base::Result<Task> VirtualMachine::Relocate(const base::Context& ctx,
                                            types::VirtualMachineRelocateSpec spec,
                                            types::VirtualMachineMovePriority priority) const {
  return Plain<methods::RelocateVM_Task, AsTask>(ctx, *this, std::move(spec), std::move(priority));
}

base::Result<Task> VirtualMachine::Reconfigure(const base::Context& ctx,
                                               types::VirtualMachineConfigSpec spec) const {
  return Plain<methods::ReconfigVM_Task, AsTask>(ctx, *this, std::move(spec));
}

// Null pointers go through to Plain unchanged, and null is what marks a target as not given;
// dereferencing them here would break calls that name only a pool or only a host.
base::Result<Task> VirtualMachine::Migrate(const base::Context& ctx,
                                           const object::ResourcePool* pool,
                                           const object::HostSystem* host,
                                           types::VirtualMachineMovePriority priority,
                                           types::VirtualMachinePowerState state) const {
  return Plain<methods::MigrateVM_Task, AsTask>(ctx, *this, pool, host, std::move(priority),
                                                std::move(state));
}

// The pool is a reference because it is required here, while the host may be null.
base::Error VirtualMachine::MarkAsVirtualMachine(const base::Context& ctx,
                                                 const object::ResourcePool& pool,
                                                 const object::HostSystem* host) const {
  return Plain<methods::MarkAsVirtualMachine, AsNone>(ctx, *this, pool, host);
}

base::Result<Task> VirtualMachine::UpgradeTools(const base::Context& ctx,
                                                std::string installerOptions) const {
  return Plain<methods::UpgradeTools_Task, AsTask>(ctx, *this, std::move(installerOptions));
}

base::Result<Task> VirtualMachine::UpgradeVM(const base::Context& ctx, std::string version) const {
  return Plain<methods::UpgradeVM_Task, AsTask>(ctx, *this, std::move(version));
}

// As<trelv::Lease> does for the lease what AsTask does for a task: the caller gets an object to
// work with instead of a bare reference.
base::Result<trelv::Lease> VirtualMachine::Export(const base::Context& ctx) const {
  return Plain<methods::ExportVm, As<trelv::Lease>>(ctx, *this);
}

// `memory` and `quiesce` are neighbouring bools passed by position, so exchanging them would go
// unnoticed by the compiler.
base::Result<Task> VirtualMachine::CreateSnapshot(const base::Context& ctx, std::string name,
                                                  std::string description, bool memory,
                                                  bool quiesce) const {
  return Plain<methods::CreateSnapshot_Task, AsTask>(ctx, *this, std::move(name),
                                                     std::move(description), memory, quiesce);
}

// `consolidate` has three states: nullopt leaves the choice out of the request, while true and
// false are both sent.
base::Result<Task> VirtualMachine::RemoveAllSnapshot(const base::Context& ctx,
                                                     std::optional<bool> consolidate) const {
  return Plain<methods::RemoveAllSnapshots_Task, AsTask>(ctx, *this, consolidate);
}

// kAnyHost fills the host's place so that the flag lands in the argument after it. Wrapping the
// flag in an optional makes it present even when false.
base::Result<Task> VirtualMachine::RevertToCurrentSnapshot(const base::Context& ctx,
                                                           bool suppressPowerOn) const {
  return Plain<methods::RevertToCurrentSnapshot_Task, AsTask>(ctx, *this, kAnyHost,
                                                              std::optional<bool>(suppressPowerOn));
}

// Only the path asked for is filled in; the rest of `vm` keeps its defaults and must not be read.
// On failure the state returned is a default one, so the error has to be checked first.
base::Result<types::VirtualMachinePowerState> VirtualMachine::PowerState(
    const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"summary.runtime.powerState"}, &vm)) return {{}, err};
  return {std::move(vm.Summary.Runtime.PowerState), {}};
}

// The false returned with an error says nothing about the machine; look at the error before the
// value.
base::Result<bool> VirtualMachine::IsTemplate(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"summary.config.template"}, &vm)) return {false, err};
  return {vm.Summary.Config.Template, {}};
}

base::Result<bool> VirtualMachine::IsToolsRunning(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"guest.toolsRunningStatus"}, &vm)) return {false, err};
  // The guest record may be missing, so it is tested before its status is read; a missing one
  // gives false without an error.
  return {vm.Guest && vm.Guest->ToolsRunningStatus == "guestToolsRunning", {}};
}

// A failed read and a missing configuration both end as "", and the error is dropped. A caller
// that must tell them apart needs another read.
std::string VirtualMachine::UUID(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"config.uuid"}, &vm); err || !vm.Config) return "";
  return std::move(vm.Config->Uuid);
}

base::Result<std::optional<types::VirtualMachineBootOptions>> VirtualMachine::BootOptions(
    const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"config.bootOptions"}, &vm)) return {{}, err};
  // This check keeps the line below from reaching into a configuration that is not there. The
  // result is none with an empty error, so a caller has to test both parts.
  if (!vm.Config) return {std::nullopt, {}};
  return {std::move(vm.Config->BootOptions), {}};
}

base::Result<VirtualDeviceList> VirtualMachine::Device(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  // The connection state is fetched along with the devices only for the message below, which then
  // describes the same read that found no configuration.
  if (base::Error err =
          Properties(ctx, r, {"config.hardware.device", "summary.runtime.connectionState"}, &vm)) {
    return {{}, err};
  }
  // An empty list would look like a machine without devices, so a missing configuration is an
  // error here, unlike in BootOptions. For a state of "disconnected" the text ends in
  // "connectionState=disconnected".
  if (!vm.Config) {
    return {{},
            base::Error::New(r.String() + " Config is not available, connectionState=" +
                             vm.Summary.Runtime.ConnectionState.value)};
  }
  // Bound by reference so that the move iterators take the devices out of `vm` itself, which is
  // about to go away, instead of copying them. The type is written object::Device because plain
  // Device names this method inside the class.
  std::vector<object::Device>& devices = vm.Config->Hardware.Device;
  return {VirtualDeviceList(std::make_move_iterator(devices.begin()),
                            std::make_move_iterator(devices.end())),
          {}};
}

base::Result<object::HostSystem> VirtualMachine::HostSystem(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"summary.runtime.host"}, &vm)) return {{}, err};
  // The host is optional in the record; without this check the dereference below would be
  // undefined for a machine that has none.
  if (!vm.Summary.Runtime.Host) return {{}, base::Error::New("VM doesn't have a HostSystem")};
  return {NewHostSystem(c, std::move(*vm.Summary.Runtime.Host)), {}};
}

// Here "resourcePool" is a property of the machine itself, not part of its summary, and it may be
// absent even when the read succeeds.
base::Result<object::ResourcePool> VirtualMachine::ResourcePool(const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"resourcePool"}, &vm)) return {{}, err};
  if (!vm.ResourcePool) return {{}, base::Error::New("VM doesn't have a resourcePool")};
  return {NewResourcePool(c, std::move(*vm.ResourcePool)), {}};
}

// Takes two requests: one to learn which environment browser belongs to the machine, one to query
// it. If the first fails, the second is not sent.
base::Result<std::optional<types::ConfigTarget>> VirtualMachine::QueryConfigTarget(
    const base::Context& ctx) const {
  dal25::mo::VirtualMachine vm;
  if (base::Error err = Properties(ctx, r, {"environmentBrowser"}, &vm)) return {{}, err};
  // Plain needs an object to call on, and a bare Common around the browser's reference is enough.
  // It shares the machine's client, so the query runs in the same session.
  const Common browser(c, std::move(vm.EnvironmentBrowser));
  return Plain<methods::QueryConfigTarget, AsValue>(ctx, browser, kAnyHost);
}

}  // namespace peldor::torvane::object
