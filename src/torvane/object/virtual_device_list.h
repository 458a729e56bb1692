// A machine's hardware as a list of virtual devices, with what clients need to read it and to
// prepare changes to it: selecting devices by kind, backing or name; finding a controller with
// room or creating one; handing out keys and unit numbers; building disks, child disks, drives,
// serial ports and network cards with their default backings; connecting and disconnecting;
// translating boot orders; naming devices; and turning the list into device changes. All of it
// is local computation on the records: nothing here talks to the server.
//
// Every device is a holder (types::BaseVirtualDevice) sharing one device record; its parts are
// reached with types::PartOf. Operations that take a device change that very record in place;
// the list itself is never reordered or changed. Controllers are passed and returned as device
// holders too, so the kind of a controller (SCSI, IDE, ...) always travels with it. A kind is
// given as a holder of a record of that kind, or of an empty reference of that kind (KindOf).
//
// New keys drawn at random (AssignController, EthernetCardTypes) come from the process-wide
// random source, util::ProcessRandom(). A list belongs to one caller at a time; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/virtual_device.h"
#include "torvane/dal25/types/vm_config.h"

namespace peldor::torvane::object {

namespace types = dal25::types;

using Device = types::BaseVirtualDevice;
using BootableDevice = types::BaseVirtualMachineBootOptionsBootableDevice;

// A holder of type H naming the kind T alone: it holds an empty reference of that kind, so it
// selects by kind (SelectByType, PickController with H = Device; SelectByBackingInfo with H =
// types::BaseVirtualDeviceBackingInfo).
template <class T, class H = Device>
H KindOf() {
  H holder;
  holder.Set(base::reflect::TypeOf<std::shared_ptr<T>>(),
             std::make_shared<std::shared_ptr<T>>(nullptr));
  return holder;
}

class VirtualDeviceList : public std::vector<Device> {
 public:
  using std::vector<Device>::vector;

  // The devices for which `pred` holds, in list order.
  VirtualDeviceList Select(const std::function<bool(const Device&)>& pred) const;
  // The devices of the kind of `kind` or of a kind built on it; none for an empty holder.
  VirtualDeviceList SelectByType(const Device& kind) const;
  // The devices whose backing is of exactly the kind of `backing` and, unless `backing` names
  // the kind alone, identifies the same thing (the network's name, the switch port group, the
  // disk file or its parent's, the serial port's URI, another file backing's file name).
  VirtualDeviceList SelectByBackingInfo(const types::BaseVirtualDeviceBackingInfo& backing) const;
  // The first device with this device name (Name), or an empty holder.
  Device Find(std::string_view name) const;
  // The first device with this key, or an empty holder.
  Device FindByKey(std::int32_t key) const;

  // The IDE controller named `name`, or for an empty name the first with room.
  base::Result<Device> FindIDEController(std::string_view name) const;
  // The same for the SCSI controllers of every type.
  base::Result<Device> FindSCSIController(std::string_view name) const;
  base::Result<Device> FindNVMEController(std::string_view name) const;
  // "ide", "scsi" (or the empty name) and "nvme" pick a controller of that kind with room; any
  // other name designates a controller of any kind.
  base::Result<Device> FindDiskController(std::string_view name) const;
  // The first controller of the kind of `kind` with room for another device, or an empty holder.
  Device PickController(const Device& kind) const;

  // New controllers with a new key. A SCSI controller's type is one of lsilogic, buslogic,
  // pvscsi, lsilogic-sas, "scsi" or the empty name (lsilogic) and "virtualscsi" (pvscsi); it
  // takes unit 7 of its bus. SCSI and NVMe controllers take the lowest free bus 0 to 3, or -1
  // when all are taken.
  base::Result<Device> CreateIDEController() const;
  base::Result<Device> CreateSCSIController(std::string_view name) const;
  base::Result<Device> CreateNVMEController() const;

  // A key below every key of the list and below -200.
  std::int32_t NewKey() const;
  // Puts `device` on `controller`: its controller key, the lowest free unit of the controller
  // (-1 when all 30 are taken) and, when it has none, a random key.
  void AssignController(const Device& device, const Device& controller) const;

  // A new thin, persistent flat disk on `controller` in `name` (".qdsk" appended unless it is
  // the name's extension) on the datastore `ds`, of capacity 0 for the caller to set.
  Device CreateDisk(const Device& controller, const types::ManagedObjectReference& ds,
                    std::string name) const;
  // A copy of the disk `parent` whose flat backing is a new child of the parent's, in the
  // parent's datastore; an empty holder when the parent has no flat backing.
  Device ChildDisk(const Device& parent) const;

  // Sets the device connected (and connected at power-on), or not; a device without connection
  // state fails with "<name> is not connectable".
  base::Error Connect(const Device& device) const;
  base::Error Disconnect(const Device& device) const;

  // The drive named `name`, or for an empty name the first of its kind.
  base::Result<Device> FindCdrom(std::string_view name) const;
  base::Result<Device> FindFloppy(std::string_view name) const;
  base::Result<Device> FindSerialPort(std::string_view name) const;
  // A connected CD-ROM drive on the IDE controller `controller`, on its host drive.
  base::Result<Device> CreateCdrom(const Device& controller) const;
  // A connected floppy drive, and a serial port, on a SIO controller with room.
  base::Result<Device> CreateFloppy() const;
  base::Result<Device> CreateSerialPort() const;
  // Each changes the drive's backing and returns the drive.
  Device InsertIso(const Device& cdrom, std::string iso) const;
  Device EjectIso(const Device& cdrom) const;
  Device InsertImg(const Device& floppy, std::string img) const;
  Device EjectImg(const Device& floppy) const;
  // A uri beginning with "[" is a datastore file; any other a network service, reached as its
  // client or served.
  Device ConnectSerialPort(const Device& port, std::string uri, bool client,
                           std::string proxyuri) const;
  Device DisconnectSerialPort(const Device& port) const;

  // A new network card of the type named e1000 (also the empty name), e1000e, brendix2,
  // brendix3, pcnet32 or sriov, with a random key and `backing`.
  base::Result<Device> CreateEthernetCard(std::string_view name,
                                          types::BaseVirtualDeviceBackingInfo backing) const;
  // The MAC address of the card named ethernet-0, or empty.
  std::string PrimaryMacAddress() const;

  // The boot records of `order`: device types ("-", "cdrom", "disk", "ethernet", "floppy"; all
  // devices of the type) or device names; other texts give nothing.
  std::vector<BootableDevice> BootOrder(const std::vector<std::string>& order) const;
  // The devices each record of `order` designates, record by record.
  VirtualDeviceList SelectBootOrder(const std::vector<BootableDevice>& order) const;

  // The record type's name ("VirtualCdrom"); empty for an empty holder.
  std::string TypeName(const Device& device) const;
  // The device type: "ethernet" for every card, "pvscsi", "lsilogic-sas", "nvme", else the
  // short name of the record type in lower case ("disk", "cdrom", "lsilogic", ...).
  std::string Type(const Device& device) const;
  // The type and a key part: "disk-<controller key>-<unit>", "ethernet-<unit - 7>", otherwise
  // "<type>-<key>".
  std::string Name(const Device& device) const;

  // One device change per device for "add", "edit" or "remove" (disks with their file
  // operation; an added disk of capacity 0 attaches an existing file unless it is a child disk).
  base::Result<std::vector<types::VirtualDeviceConfigSpec>> ConfigSpec(std::string_view op) const;

 private:
  std::int32_t newBusNumber(const base::reflect::Type* kind) const;
  std::int32_t newUnitNumber(const Device& controller) const;
  base::Result<Device> findController(std::string_view name, const base::reflect::Type* kind,
                                      std::string_view kind_text) const;
  base::Result<Device> findDrive(std::string_view name, const base::reflect::Type* kind,
                                 std::string_view kind_text) const;
};

// New records of the SCSI controller types, in the order lsilogic, buslogic, pvscsi,
// lsilogic-sas, without sharing and on bus -1.
VirtualDeviceList SCSIControllerTypes();
// New records of the network card types, in the order e1000, e1000e, brendix2, brendix3,
// pcnet32, sriov, each with a random key.
VirtualDeviceList EthernetCardTypes();

}  // namespace peldor::torvane::object
