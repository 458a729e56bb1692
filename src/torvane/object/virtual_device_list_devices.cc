// The device list's disks, drives, serial ports, network cards and boot orders.
#include <string>
#include <tuple>

#include "base/gofmt/path.h"
#include "torvane/object/datastore_path.h"
#include "torvane/object/device_parts.h"
#include "torvane/object/virtual_device_list.h"

namespace peldor::torvane::object {
namespace {

using namespace device_parts;

// Builds the host drive's name from the controller key and the unit, so the drive must already sit
// on its controller: key 200 and unit 1 give "cdrom-200-1". CreateCdrom therefore calls this after
// AssignController, and EjectIso relies on the place the drive already has.
void setDefaultCdromBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the drive");
  types::VirtualCdromAtapiBackingInfo b;
  b.DeviceName = "cdrom-" + std::to_string(d.ControllerKey) + "-" + std::to_string(UnitOf(d));
  b.UseAutoDetect = false;
  d.Backing = NewBacking(std::move(b));
}

// Only the unit goes into the name (unit 0 gives "floppy-0"), so this too must follow
// AssignController in CreateFloppy.
void setDefaultFloppyBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the drive");
  types::VirtualFloppyDeviceBackingInfo b;
  b.DeviceName = "floppy-" + std::to_string(UnitOf(d));
  b.UseAutoDetect = false;
  d.Backing = NewBacking(std::move(b));
}

// New and disconnected ports share this backing, since both CreateSerialPort and
// DisconnectSerialPort end here. It replaces the whole backing, so no earlier file, URI or proxy
// survives.
void setDefaultSerialPortBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the serial port");
  types::VirtualSerialPortURIBackingInfo b;
  b.Direction = "client";
  b.ServiceURI = "localhost:0";
  d.Backing = NewBacking(std::move(b));
}

// New drives get this record because connectivity() refuses a device that has none; with it,
// Connect and Disconnect work on them at once.
types::VirtualDeviceConnectInfo AllConnected() {
  types::VirtualDeviceConnectInfo info;
  info.StartConnected = true;
  info.AllowGuestControl = true;
  info.Connected = true;
  return info;
}

// Whether two boot records designate the same device: the same kind and, for disks and cards,
// the same key.
bool SameBootRecord(const BootableDevice& a, const BootableDevice& b) {
  if (RecordType(a) != RecordType(b)) return false;
  if (const auto* x = types::PartOf<types::VirtualMachineBootOptionsBootableDiskDevice>(a)) {
    const auto* y = types::PartOf<types::VirtualMachineBootOptionsBootableDiskDevice>(b);
    return y != nullptr && x->DeviceKey == y->DeviceKey;
  }
  if (const auto* x = types::PartOf<types::VirtualMachineBootOptionsBootableEthernetDevice>(a)) {
    const auto* y = types::PartOf<types::VirtualMachineBootOptionsBootableEthernetDevice>(b);
    return y != nullptr && x->DeviceKey == y->DeviceKey;
  }
  // The remaining kinds carry no key to compare, so equal kinds are enough: a CD-ROM record
  // designates every CD-ROM drive of a list.
  return true;
}

// Shared body of Connect and Disconnect. It writes to the record behind the holder, so every
// holder of that device sees the change; the list serves only to name the device in the error.
base::Error connectivity(const VirtualDeviceList& l, const Device& device, bool connected) {
  auto* d = MutablePart<types::VirtualDevice>(device);
  if (d == nullptr || !d->Connectable) {
    return base::Error::New(l.Name(device) + " is not connectable");
  }
  d->Connectable->Connected = connected;
  d->Connectable->StartConnected = connected;
  return {};
}

}  // namespace

Device VirtualDeviceList::CreateDisk(const Device& controller,
                                     const types::ManagedObjectReference& ds,
                                     std::string name) const {
  // The comparison is case-sensitive and looks at the last extension only: "vm.d/disk" becomes
  // "vm.d/disk.qdsk" and "disk1.QDSK" becomes "disk1.QDSK.qdsk". An empty name stays empty instead
  // of turning into a bare ".qdsk".
  if (!name.empty() && base::gofmt::path::Ext(name) != ".qdsk") name += ".qdsk";
  types::VirtualDiskFlatVer2BackingInfo backing;
  backing.DiskMode = "persistent";
  backing.ThinProvisioned = true;
  backing.FileName = std::move(name);
  backing.Datastore = ds;
  auto disk = std::make_shared<types::VirtualDisk>();
  disk->Backing = NewBacking(std::move(backing));
  Device device = NewDevice(std::move(disk));
  // The unit is chosen among the devices already in the list, and the new disk is not added to it.
  // Two calls in a row on an unchanged list therefore give both disks the same unit.
  AssignController(device, controller);
  return device;
}

Device VirtualDeviceList::ChildDisk(const Device& parent) const {
  const auto* disk = types::PartOf<types::VirtualDisk>(parent);
  if (disk == nullptr) return {};
  // The backing is taken with shared ownership because the child's Parent will refer to this very
  // record, not to a copy of it.
  std::shared_ptr<types::VirtualDiskFlatVer2BackingInfo> backing =
      SharedRecord<types::VirtualDiskFlatVer2BackingInfo>(disk->Backing);
  if (backing == nullptr) return {};
  DatastorePath p;
  // A file name that is no datastore path leaves the datastore name empty: "[]".
  std::ignore = p.FromString(backing->FileName);
  // Only the datastore part is kept: "[ds1] vm/a.qdsk" leaves "[ds1]" as the child's file name.
  p.Path.clear();

  types::VirtualDiskFlatVer2BackingInfo child_backing;
  child_backing.FileName = p.String();
  child_backing.Datastore = backing->Datastore;
  child_backing.Parent = backing;
  child_backing.DiskMode = backing->DiskMode;
  child_backing.ThinProvisioned = backing->ThinProvisioned;
  // Copying the whole record keeps the parent's key, controller key, unit and capacity, so the
  // child stands in the parent's place. Its backing is then replaced by a new holder, which leaves
  // the parent's own backing untouched.
  auto child = std::make_shared<types::VirtualDisk>(*disk);
  child->Backing = NewBacking(std::move(child_backing));
  return NewDevice(std::move(child));
}

base::Error VirtualDeviceList::Connect(const Device& device) const {
  return connectivity(*this, device, true);
}

base::Error VirtualDeviceList::Disconnect(const Device& device) const {
  return connectivity(*this, device, false);
}

// A given name is binding: an unknown name or a device of another kind is an error and never falls
// back to the first drive. `kind_text` is used only to word the errors.
base::Result<Device> VirtualDeviceList::findDrive(std::string_view name, const reflect::Type* kind,
                                                  std::string_view kind_text) const {
  if (!name.empty()) {
    Device d = Find(name);
    if (d.IsNil()) return {{}, base::Error::New("device '" + std::string(name) + "' not found")};
    if (!IsA(d, kind)) {
      return {{}, base::Error::New(std::string(name) + " is not a " + std::string(kind_text))};
    }
    return {std::move(d), {}};
  }
  for (const Device& d : *this) {
    if (IsA(d, kind)) return {d, {}};
  }
  return {{}, base::Error::New("no " + std::string(kind_text) + " found")};
}

base::Result<Device> VirtualDeviceList::FindCdrom(std::string_view name) const {
  return findDrive(name, reflect::TypeOf<types::VirtualCdrom>(), "cdrom device");
}

base::Result<Device> VirtualDeviceList::FindFloppy(std::string_view name) const {
  return findDrive(name, reflect::TypeOf<types::VirtualFloppy>(), "floppy device");
}

base::Result<Device> VirtualDeviceList::FindSerialPort(std::string_view name) const {
  return findDrive(name, reflect::TypeOf<types::VirtualSerialPort>(), "serial port device");
}

base::Result<Device> VirtualDeviceList::CreateCdrom(const Device& controller) const {
  Device cdrom = NewDevice(std::make_shared<types::VirtualCdrom>());
  AssignController(cdrom, controller);
  setDefaultCdromBacking(cdrom);
  MutablePart<types::VirtualDevice>(cdrom)->Connectable = AllConnected();
  return {std::move(cdrom), {}};
}

base::Result<Device> VirtualDeviceList::CreateFloppy() const {
  // The controller is looked up first, so a failure happens before AssignController can draw from
  // the process-wide random source.
  Device c = PickController(KindOf<types::VirtualSIOController>());
  if (c.IsNil()) return {{}, base::Error::New("no available SIO controller")};
  Device floppy = NewDevice(std::make_shared<types::VirtualFloppy>());
  AssignController(floppy, c);
  setDefaultFloppyBacking(floppy);
  MutablePart<types::VirtualDevice>(floppy)->Connectable = AllConnected();
  return {std::move(floppy), {}};
}

base::Result<Device> VirtualDeviceList::CreateSerialPort() const {
  auto record = std::make_shared<types::VirtualSerialPort>();
  // Set while the typed record is still at hand; after NewDevice it is reached only through the
  // general holder.
  record->YieldOnPoll = true;
  Device c = PickController(KindOf<types::VirtualSIOController>());
  if (c.IsNil()) return {{}, base::Error::New("no available SIO controller")};
  Device port = NewDevice(std::move(record));
  AssignController(port, c);
  // Unlike the drives, the port gets no connection state, so Connect and Disconnect report it as
  // not connectable.
  setDefaultSerialPortBacking(port);
  return {std::move(port), {}};
}

Device VirtualDeviceList::InsertIso(const Device& cdrom, std::string iso) const {
  types::VirtualCdromIsoBackingInfo b;
  b.FileName = std::move(iso);
  // Asking for the CD-ROM part, not just the common device part, ties this to CD-ROM drives. The
  // whole backing is replaced, while the connection state stays as it was.
  RequiredPart<types::VirtualCdrom>(cdrom, "the drive").Backing = NewBacking(std::move(b));
  return cdrom;
}

Device VirtualDeviceList::EjectIso(const Device& cdrom) const {
  // The result is dropped because the call is there for the kind alone: setDefaultCdromBacking
  // asks only for a virtual device and would not tell a CD-ROM drive from another device.
  RequiredPart<types::VirtualCdrom>(cdrom, "the drive");
  setDefaultCdromBacking(cdrom);
  return cdrom;
}

Device VirtualDeviceList::InsertImg(const Device& floppy, std::string img) const {
  types::VirtualFloppyImageBackingInfo b;
  b.FileName = std::move(img);
  RequiredPart<types::VirtualFloppy>(floppy, "the drive").Backing = NewBacking(std::move(b));
  return floppy;
}

Device VirtualDeviceList::EjectImg(const Device& floppy) const {
  RequiredPart<types::VirtualFloppy>(floppy, "the drive");
  setDefaultFloppyBacking(floppy);
  return floppy;
}

Device VirtualDeviceList::ConnectSerialPort(const Device& port, std::string uri, bool client,
                                            std::string proxyuri) const {
  auto& p = RequiredPart<types::VirtualSerialPort>(port, "the serial port");
  if (uri.starts_with("[")) {
    types::VirtualSerialPortFileBackingInfo b;
    b.FileName = std::move(uri);
    p.Backing = NewBacking(std::move(b));
  } else {
    types::VirtualSerialPortURIBackingInfo b;
    b.Direction = client ? "client" : "server";
    b.ServiceURI = std::move(uri);
    b.ProxyURI = std::move(proxyuri);
    p.Backing = NewBacking(std::move(b));
  }
  return port;
}

Device VirtualDeviceList::DisconnectSerialPort(const Device& port) const {
  RequiredPart<types::VirtualSerialPort>(port, "the serial port");
  setDefaultSerialPortBacking(port);
  return port;
}

base::Result<Device> VirtualDeviceList::CreateEthernetCard(
    std::string_view name, types::BaseVirtualDeviceBackingInfo backing) const {
  // The list is built anew for each call, so the returned card is shared with no other call.
  // Building it draws a random key for every card type, not just for the one returned.
  VirtualDeviceList ctypes = EthernetCardTypes();
  std::string want(name);
  if (want.empty()) want = DeviceName(ctypes.front());
  // DeviceName tells the card types apart, where Type gives "ethernet" for all of them. The match
  // is exact, so "E1000" is unknown.
  VirtualDeviceList found = ctypes.Select([&](const Device& d) { return DeviceName(d) == want; });
  if (found.empty()) {
    return {{}, base::Error::New("unknown ethernet card type '" + want + "'")};
  }
  RequiredPart<types::VirtualDevice>(found.front(), "a card type").Backing = std::move(backing);
  return {found.front(), {}};
}

std::string VirtualDeviceList::PrimaryMacAddress() const {
  // Card names count from unit 7, so this is the card at unit 7; a machine whose only card sits at
  // unit 8 (ethernet-1) gives an empty address.
  const auto* card = types::PartOf<types::VirtualEthernetCard>(Find("ethernet-0"));
  return card == nullptr ? std::string() : card->MacAddress;
}

std::vector<BootableDevice> VirtualDeviceList::BootOrder(
    const std::vector<std::string>& order) const {
  const auto& table = bootableDevices();
  std::vector<BootableDevice> out;
  for (const std::string& name : order) {
    // Device types are tried before device names. Repeated designations are kept: {"disk",
    // "disk-1000-0"} yields that disk's record twice.
    if (auto kind = table.find(name); kind != table.end()) {
      // "-" stands for no device, so its record is made from an empty holder, once, even when the
      // list is empty.
      if (name == "-") {
        out.push_back(kind->second(Device()));
        continue;
      }
      for (const Device& d : *this) {
        if (Type(d) == name) out.push_back(kind->second(d));
      }
      continue;
    }
    Device d = Find(name);
    if (d.IsNil()) continue;
    // A device found by name counts only if its type can boot: "ide-200" exists in many lists but
    // adds nothing.
    if (auto kind = table.find(Type(d)); kind != table.end()) out.push_back(kind->second(d));
  }
  return out;
}

VirtualDeviceList VirtualDeviceList::SelectBootOrder(
    const std::vector<BootableDevice>& order) const {
  const auto& table = bootableDevices();
  VirtualDeviceList out;
  // Going through the records outside and the devices inside makes the result follow the boot
  // order, not the list order. Each device is turned into the record BootOrder would make for it
  // and compared; a "-" record matches no device.
  for (const BootableDevice& record : order) {
    for (const Device& d : *this) {
      auto kind = table.find(Type(d));
      if (kind != table.end() && SameBootRecord(kind->second(d), record)) out.push_back(d);
    }
  }
  return out;
}

}  // namespace peldor::torvane::object
