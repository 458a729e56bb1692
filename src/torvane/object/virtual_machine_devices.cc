// Changes of a machine's devices, boot options and attached disks: each starts one task and
// waits for it.
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// The task's outcome, or the failure to start it.
base::Error Awaited(const base::Context& ctx, const base::Result<Task>& started) {
  // No task exists when the start failed, so that error is the whole outcome and nothing is waited
  // for.
  if (started.err) return started.err;
  return started.value.Wait(ctx);
}

// Reconfigures `vm` with one `op` change per device (disks with their file operation, none
// with `keepFiles`) and waits for it.
base::Error ChangeDevices(const base::Context& ctx, const VirtualMachine& vm,
                          const VirtualDeviceList& devices, std::string_view op,
                          bool keepFiles = false) {
  // ConfigSpec also picks each change's file operation. An error here ends the call before any
  // request is sent.
  auto [changes, err] = devices.ConfigSpec(op);
  if (err) return err;
  if (keepFiles) {
    // With the file operation cleared, a removed disk leaves the machine while its files are not
    // asked to be destroyed.
    for (types::VirtualDeviceConfigSpec& change : changes) change.FileOperation.clear();
  }
  types::VirtualMachineConfigSpec spec;
  // The device changes are the only part of the spec that is set. An empty device list is not
  // special: it still sends one reconfiguration, with no changes in it.
  spec.DeviceChange = std::move(changes);
  return Awaited(ctx, vm.Reconfigure(ctx, std::move(spec)));
}

}  // namespace

base::Error VirtualMachine::AddDevice(const base::Context& ctx,
                                      const VirtualDeviceList& devices) const {
  return ChangeDevices(ctx, *this, devices, "add");
}

base::Error VirtualMachine::EditDevice(const base::Context& ctx,
                                       const VirtualDeviceList& devices) const {
  return ChangeDevices(ctx, *this, devices, "edit");
}

base::Error VirtualMachine::RemoveDevice(const base::Context& ctx, bool keepFiles,
                                         const VirtualDeviceList& devices) const {
  // The flag comes before the devices in this signature but last in ChangeDevices, where it
  // defaults to false for adding and editing.
  return ChangeDevices(ctx, *this, devices, "remove", keepFiles);
}

base::Error VirtualMachine::SetBootOptions(const base::Context& ctx,
                                           types::VirtualMachineBootOptions options) const {
  types::VirtualMachineConfigSpec spec;
  // No other part of the spec is filled in, so the request carries the boot options alone.
  spec.BootOptions = std::move(options);
  return Awaited(ctx, Reconfigure(ctx, std::move(spec)));
}

base::Error VirtualMachine::AttachDisk(const base::Context& ctx, std::string id,
                                       const Datastore& datastore, std::int32_t controllerKey,
                                       std::int32_t unitNumber) const {
  // The unit number is wrapped in an optional that is always set, so unit 0 is sent as a real
  // value and not taken for a missing one.
  return Awaited(ctx, Plain<methods::AttachDisk_Task, AsTask>(
                          ctx, *this, types::ID{std::move(id)}, datastore, controllerKey,
                          std::optional<std::int32_t>(unitNumber)));
}

base::Error VirtualMachine::DetachDisk(const base::Context& ctx, std::string id) const {
  // Only the disk's id goes out; unlike a device removal, no device list or file operation is
  // involved.
  return Awaited(ctx,
                 Plain<methods::DetachDisk_Task, AsTask>(ctx, *this, types::ID{std::move(id)}));
}

}  // namespace peldor::torvane::object
