// Virtual devices, their backings, and the records that change a machine's configuration.
#include "torvane/dal25/types/register.h"
#include "torvane/dal25/types/virtual_device.h"
#include "torvane/dal25/types/virtual_device_backing.h"
#include "torvane/dal25/types/vm_config.h"

// One list for the three headers: a record added to any of them is both built and registered
// without a change here.
#define PELDOR_DAL25_DEVICE_RECORDS(X)           \
  PELDOR_DAL25_VIRTUAL_DEVICE_RECORDS(X)         \
  PELDOR_DAL25_VIRTUAL_DEVICE_BACKING_RECORDS(X) \
  PELDOR_DAL25_VM_CONFIG_RECORDS(X)

// Builds the descriptors that the device headers declare extern; AddDeviceTypes then hands their
// addresses to the registry.
PELDOR_DAL25_DEVICE_RECORDS(PELDOR_DAL25_INSTANTIATE)

namespace peldor::torvane::dal25::types::registry {

void AddDeviceTypes() {
  // Registers the plain names; the AddFamily calls below add the "Base" names and the interface
  // memberships, which the list does not give.
  PELDOR_DAL25_DEVICE_RECORDS(PELDOR_DAL25_REGISTER)
  PELDOR_DAL25_REGISTER(VirtualMachineMovePriority)
  AddFamily<BaseVirtualDevice, PELDOR_DAL25_VIRTUAL_DEVICE_KINDS>();
  // The kinds macro supplies both the base and the members. Its first entry becomes the base, so
  // reordering that list would move the "Base" name to another record.
  AddFamily<BaseVirtualDeviceBackingInfo, PELDOR_DAL25_VIRTUAL_DEVICE_BACKING_KINDS>();
  AddFamily<BaseVirtualDeviceBusSlotInfo, VirtualDeviceBusSlotInfo, VirtualDevicePciBusSlotInfo>();
  AddFamily<BaseVirtualMachineBootOptionsBootableDevice, VirtualMachineBootOptionsBootableDevice,
            VirtualMachineBootOptionsBootableCdromDevice,
            VirtualMachineBootOptionsBootableFloppyDevice,
            VirtualMachineBootOptionsBootableDiskDevice,
            VirtualMachineBootOptionsBootableEthernetDevice>();
  AddFamily<BaseVirtualMachineProfileSpec, VirtualMachineProfileSpec,
            VirtualMachineEmptyProfileSpec, VirtualMachineDefinedProfileSpec>();
  // Membership is spelled out and not derived from C++ inheritance: a new crypto spec must be
  // added here as well as to its header's list.
  AddFamily<BaseCryptoSpec, CryptoSpec, CryptoSpecNoOp, CryptoSpecDecrypt, CryptoSpecEncrypt>();
  AddFamily<BaseVirtualDiskSpec, VirtualDiskSpec, FileBackedVirtualDiskSpec,
            SeSparseVirtualDiskSpec, DeviceBackedVirtualDiskSpec>();
}

}  // namespace peldor::torvane::dal25::types::registry
