// The virtual devices of a machine's hardware, each held by reference through BaseVirtualDevice
// and written with its kind attribute: the common part VirtualDevice, disks, drives, serial ports,
// network cards and controllers, and the records every device carries (its connection, its slot).
// A device of one kind reaches the records it is built on as C++ bases, and a holder reaches them
// with types::PartOf (held.h): PartOf<VirtualController> of a ParaVirtualSCSIController is its
// controller part. Backings are in virtual_device_backing.h, boot-order records in
// boot_device.h. Plain values.
//
// Presence on the wire: a field documented "always written" is written even when empty or
// false; std::optional fields and the ones marked "left out when empty" are left out when
// absent or empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/perf_counter_info.h"
#include "torvane/dal25/types/virtual_device_backing.h"

namespace peldor::torvane::dal25::types {

// A device's connection state. StartConnected, AllowGuestControl and Connected are always
// written.
struct VirtualDeviceConnectInfo {
  std::string MigrateConnect;  // left out when empty
  bool StartConnected = false;
  bool AllowGuestControl = false;
  bool Connected = false;
  std::string Status;  // left out when empty
};
PELDOR_RECORD(VirtualDeviceConnectInfo, "types",
              PELDOR_FIELD(MigrateConnect, R"(xml:"migrateConnect,omitempty")"),
              PELDOR_FIELD(StartConnected, R"(xml:"startConnected")"),
              PELDOR_FIELD(AllowGuestControl, R"(xml:"allowGuestControl")"),
              PELDOR_FIELD(Connected, R"(xml:"connected")"),
              PELDOR_FIELD(Status, R"(xml:"status,omitempty")"))

// Where a device sits on its bus; held through BaseVirtualDeviceBusSlotInfo.
struct VirtualDeviceBusSlotInfo {};
PELDOR_RECORD(VirtualDeviceBusSlotInfo, "types")

struct BaseVirtualDeviceBusSlotInfo : base::reflect::Interface {};
PELDOR_INTERFACE(BaseVirtualDeviceBusSlotInfo, "types")

struct VirtualDevicePciBusSlotInfo : VirtualDeviceBusSlotInfo {
  std::int32_t PciSlotNumber = 0;
};
PELDOR_RECORD(VirtualDevicePciBusSlotInfo, "types", PELDOR_BASE(VirtualDeviceBusSlotInfo, ""),
              PELDOR_FIELD(PciSlotNumber, R"(xml:"pciSlotNumber")"))

// The part every device has. Key and ControllerKey are written when not 0 (Key always).
struct VirtualDevice {
  std::int32_t Key = 0;
  std::optional<types::Description> DeviceInfo;
  BaseVirtualDeviceBackingInfo Backing;
  std::optional<types::VirtualDeviceConnectInfo> Connectable;
  BaseVirtualDeviceBusSlotInfo SlotInfo;
  std::int32_t ControllerKey = 0;
  std::optional<std::int32_t> UnitNumber;
};
PELDOR_RECORD(VirtualDevice, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(DeviceInfo, R"(xml:"deviceInfo,omitempty")"),
              PELDOR_FIELD(Backing, R"(xml:"backing,omitempty,typeattr")"),
              PELDOR_FIELD(Connectable, R"(xml:"connectable,omitempty")"),
              PELDOR_FIELD(SlotInfo, R"(xml:"slotInfo,omitempty,typeattr")"),
              PELDOR_FIELD(ControllerKey, R"(xml:"controllerKey,omitempty")"),
              PELDOR_FIELD(UnitNumber, R"(xml:"unitNumber,omitempty")"))

// A device of any kind, held by reference.
struct BaseVirtualDevice : base::reflect::Interface {};
PELDOR_INTERFACE(BaseVirtualDevice, "types")

struct ID {
  std::string Id;
};
PELDOR_RECORD(ID, "types", PELDOR_FIELD(Id, R"(xml:"id")"))

// CapacityInKB is always written; CapacityInBytes when not 0.
struct VirtualDisk : VirtualDevice {
  std::int64_t CapacityInKB = 0;
  std::int64_t CapacityInBytes = 0;
  std::string DiskObjectId;
  std::vector<std::string> Iofilter;
  std::optional<types::ID> VDiskId;
};
PELDOR_RECORD(VirtualDisk, "types", PELDOR_BASE(VirtualDevice, ""),
              PELDOR_FIELD(CapacityInKB, R"(xml:"capacityInKB")"),
              PELDOR_FIELD(CapacityInBytes, R"(xml:"capacityInBytes,omitempty")"),
              PELDOR_FIELD(DiskObjectId, R"(xml:"diskObjectId,omitempty")"),
              PELDOR_FIELD(Iofilter, R"(xml:"iofilter,omitempty")"),
              PELDOR_FIELD(VDiskId, R"(xml:"vDiskId,omitempty")"))

struct VirtualCdrom : VirtualDevice {};
PELDOR_RECORD(VirtualCdrom, "types", PELDOR_BASE(VirtualDevice, ""))

struct VirtualFloppy : VirtualDevice {};
PELDOR_RECORD(VirtualFloppy, "types", PELDOR_BASE(VirtualDevice, ""))

// YieldOnPoll is always written.
struct VirtualSerialPort : VirtualDevice {
  bool YieldOnPoll = false;
};
PELDOR_RECORD(VirtualSerialPort, "types", PELDOR_BASE(VirtualDevice, ""),
              PELDOR_FIELD(YieldOnPoll, R"(xml:"yieldOnPoll")"))

// A network card; MacAddress is left out when empty.
struct VirtualEthernetCard : VirtualDevice {
  std::string AddressType;
  std::string MacAddress;
  std::optional<bool> WakeOnLanEnabled;
  std::string ExternalId;
  std::optional<bool> UptCompatibilityEnabled;
};
PELDOR_RECORD(VirtualEthernetCard, "types", PELDOR_BASE(VirtualDevice, ""),
              PELDOR_FIELD(AddressType, R"(xml:"addressType,omitempty")"),
              PELDOR_FIELD(MacAddress, R"(xml:"macAddress,omitempty")"),
              PELDOR_FIELD(WakeOnLanEnabled, R"(xml:"wakeOnLanEnabled,omitempty")"),
              PELDOR_FIELD(ExternalId, R"(xml:"externalId,omitempty")"),
              PELDOR_FIELD(UptCompatibilityEnabled, R"(xml:"uptCompatibilityEnabled,omitempty")"))

struct VirtualE1000 : VirtualEthernetCard {};
PELDOR_RECORD(VirtualE1000, "types", PELDOR_BASE(VirtualEthernetCard, ""))

struct VirtualE1000e : VirtualEthernetCard {};
PELDOR_RECORD(VirtualE1000e, "types", PELDOR_BASE(VirtualEthernetCard, ""))

struct VirtualPCNet32 : VirtualEthernetCard {};
PELDOR_RECORD(VirtualPCNet32, "types", PELDOR_BASE(VirtualEthernetCard, ""))

struct VirtualSriovEthernetCard : VirtualEthernetCard {
  std::optional<bool> AllowGuestOSMtuChange;
};
PELDOR_RECORD(VirtualSriovEthernetCard, "types", PELDOR_BASE(VirtualEthernetCard, ""),
              PELDOR_FIELD(AllowGuestOSMtuChange, R"(xml:"allowGuestOSMtuChange,omitempty")"))

struct VirtualBrendix : VirtualEthernetCard {};
PELDOR_RECORD(VirtualBrendix, "types", PELDOR_BASE(VirtualEthernetCard, ""))

struct VirtualBrendix2 : VirtualBrendix {};
PELDOR_RECORD(VirtualBrendix2, "types", PELDOR_BASE(VirtualBrendix, ""))

struct VirtualBrendix3 : VirtualBrendix {};
PELDOR_RECORD(VirtualBrendix3, "types", PELDOR_BASE(VirtualBrendix, ""))

// A controller: BusNumber is always written, Device (the keys of the attached devices) left out
// when empty.
struct VirtualController : VirtualDevice {
  std::int32_t BusNumber = 0;
  std::vector<std::int32_t> Device;
};
PELDOR_RECORD(VirtualController, "types", PELDOR_BASE(VirtualDevice, ""),
              PELDOR_FIELD(BusNumber, R"(xml:"busNumber")"),
              PELDOR_FIELD(Device, R"(xml:"device,omitempty")"))

// SharedBus ("noSharing", "virtualSharing", "physicalSharing") is always written;
// ScsiCtlrUnitNumber, the unit the controller itself takes on its bus, is left out when 0.
struct VirtualSCSIController : VirtualController {
  std::optional<bool> HotAddRemove;
  std::string SharedBus;
  std::int32_t ScsiCtlrUnitNumber = 0;
};
PELDOR_RECORD(VirtualSCSIController, "types", PELDOR_BASE(VirtualController, ""),
              PELDOR_FIELD(HotAddRemove, R"(xml:"hotAddRemove,omitempty")"),
              PELDOR_FIELD(SharedBus, R"(xml:"sharedBus")"),
              PELDOR_FIELD(ScsiCtlrUnitNumber, R"(xml:"scsiCtlrUnitNumber,omitempty")"))

struct ParaVirtualSCSIController : VirtualSCSIController {};
PELDOR_RECORD(ParaVirtualSCSIController, "types", PELDOR_BASE(VirtualSCSIController, ""))

struct VirtualBusLogicController : VirtualSCSIController {};
PELDOR_RECORD(VirtualBusLogicController, "types", PELDOR_BASE(VirtualSCSIController, ""))

struct VirtualLsiLogicController : VirtualSCSIController {};
PELDOR_RECORD(VirtualLsiLogicController, "types", PELDOR_BASE(VirtualSCSIController, ""))

struct VirtualLsiLogicSASController : VirtualSCSIController {};
PELDOR_RECORD(VirtualLsiLogicSASController, "types", PELDOR_BASE(VirtualSCSIController, ""))

struct VirtualIDEController : VirtualController {};
PELDOR_RECORD(VirtualIDEController, "types", PELDOR_BASE(VirtualController, ""))

struct VirtualNVMEController : VirtualController {};
PELDOR_RECORD(VirtualNVMEController, "types", PELDOR_BASE(VirtualController, ""))

struct VirtualSIOController : VirtualController {};
PELDOR_RECORD(VirtualSIOController, "types", PELDOR_BASE(VirtualController, ""))

// A machine's device list as a value of its own ("config.hardware.device").
PELDOR_DAL25_ARRAY_OF(VirtualDevice, types::BaseVirtualDevice,
                      R"(xml:"VirtualDevice,omitempty,typeattr")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_VIRTUAL_DEVICE_RECORDS(X)                     \
  X(::peldor::torvane::dal25::types::VirtualDeviceConnectInfo)     \
  X(::peldor::torvane::dal25::types::VirtualDeviceBusSlotInfo)     \
  X(::peldor::torvane::dal25::types::VirtualDevicePciBusSlotInfo)  \
  X(::peldor::torvane::dal25::types::VirtualDevice)                \
  X(::peldor::torvane::dal25::types::ID)                           \
  X(::peldor::torvane::dal25::types::VirtualDisk)                  \
  X(::peldor::torvane::dal25::types::VirtualCdrom)                 \
  X(::peldor::torvane::dal25::types::VirtualFloppy)                \
  X(::peldor::torvane::dal25::types::VirtualSerialPort)            \
  X(::peldor::torvane::dal25::types::VirtualEthernetCard)          \
  X(::peldor::torvane::dal25::types::VirtualE1000)                 \
  X(::peldor::torvane::dal25::types::VirtualE1000e)                \
  X(::peldor::torvane::dal25::types::VirtualPCNet32)               \
  X(::peldor::torvane::dal25::types::VirtualSriovEthernetCard)     \
  X(::peldor::torvane::dal25::types::VirtualBrendix)               \
  X(::peldor::torvane::dal25::types::VirtualBrendix2)              \
  X(::peldor::torvane::dal25::types::VirtualBrendix3)              \
  X(::peldor::torvane::dal25::types::VirtualController)            \
  X(::peldor::torvane::dal25::types::VirtualSCSIController)        \
  X(::peldor::torvane::dal25::types::ParaVirtualSCSIController)    \
  X(::peldor::torvane::dal25::types::VirtualBusLogicController)    \
  X(::peldor::torvane::dal25::types::VirtualLsiLogicController)    \
  X(::peldor::torvane::dal25::types::VirtualLsiLogicSASController) \
  X(::peldor::torvane::dal25::types::VirtualIDEController)         \
  X(::peldor::torvane::dal25::types::VirtualNVMEController)        \
  X(::peldor::torvane::dal25::types::VirtualSIOController)         \
  X(::peldor::torvane::dal25::types::ArrayOfVirtualDevice)
PELDOR_DAL25_VIRTUAL_DEVICE_RECORDS(PELDOR_DAL25_EXTERN)

// The device kinds of BaseVirtualDevice, for the registry's family.
#define PELDOR_DAL25_VIRTUAL_DEVICE_KINDS                                                          \
  VirtualDevice, VirtualDisk, VirtualCdrom, VirtualFloppy, VirtualSerialPort, VirtualEthernetCard, \
      VirtualE1000, VirtualE1000e, VirtualPCNet32, VirtualSriovEthernetCard, VirtualBrendix,       \
      VirtualBrendix2, VirtualBrendix3, VirtualController, VirtualSCSIController,                  \
      ParaVirtualSCSIController, VirtualBusLogicController, VirtualLsiLogicController,             \
      VirtualLsiLogicSASController, VirtualIDEController, VirtualNVMEController,                   \
      VirtualSIOController
