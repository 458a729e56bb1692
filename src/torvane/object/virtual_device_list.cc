#include "torvane/object/virtual_device_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <tuple>

#include "base/errors/panic.h"
#include "base/gofmt/path.h"
#include "base/reflect/type.h"
#include "torvane/object/datastore_path.h"
#include "torvane/object/device_tables.h"
#include "util/process_random.h"

namespace peldor::torvane::object {
namespace {

namespace reflect = base::reflect;

constexpr std::array<std::int32_t, 4> scsiBusNumbers = {0, 1, 2, 3};
constexpr std::array<std::int32_t, 4> nvmeBusNumbers = {0, 1, 2, 3};
constexpr int kUnitSlots = 30;

// The record type a holder holds or names (through a reference, even an empty one); nullptr for
// an empty holder.
const reflect::Type* RecordType(const reflect::Interface& held) {
  const reflect::Type* t = held.type();
  if (t != nullptr && t->kind == reflect::Kind::kPtr) t = t->elem;
  return t;
}

bool IsA(const reflect::Interface& held, const reflect::Type* kind) {
  return !held.IsNil() && types::FindPart(held.type(), held.value(), kind) != nullptr;
}

template <class T>
bool IsA(const reflect::Interface& held) {
  return IsA(held, reflect::TypeOf<T>());
}

// The part of kind T of the held record, to change in place; nullptr when it has none.
template <class T>
T* MutablePart(const reflect::Interface& held) {
  if (held.IsNil()) return nullptr;
  return static_cast<T*>(types::FindPart(held.type(), held.value(), reflect::TypeOf<T>()));
}

// The part of kind T, which the caller's holder must have: a holder of another kind is a
// programming error, as passing a record of the wrong type would be.
template <class T>
T& RequiredPart(const reflect::Interface& held, std::string_view role) {
  T* part = MutablePart<T>(held);
  if (part == nullptr) {
    throw base::Panic(std::string(role) + " must be a " + reflect::TypeOf<T>()->name + ", not " +
                      (held.IsNil() ? std::string("nil") : RecordType(held)->String()));
  }
  return *part;
}

// The held record of exactly the kind T as a shared reference (a record held by value is
// copied); nullptr for a record of another kind.
template <class T>
std::shared_ptr<T> SharedRecord(const reflect::Interface& held) {
  if (held.type() == reflect::TypeOf<std::shared_ptr<T>>()) {
    return *static_cast<const std::shared_ptr<T>*>(held.value());
  }
  if (held.type() == reflect::TypeOf<T>()) {
    return std::make_shared<T>(*static_cast<const T*>(held.value()));
  }
  return nullptr;
}

template <class T>
Device NewDevice(std::shared_ptr<T> record) {
  return types::Held<Device>(std::move(record));
}

template <class T>
types::BaseVirtualDeviceBackingInfo NewBacking(T record) {
  return types::Held<types::BaseVirtualDeviceBackingInfo>(std::make_shared<T>(std::move(record)));
}

// A random key: a 63-bit draw shifted down to its top 32 bits, read as a signed 32-bit number
// and negated, wrapping, so it may have either sign.
std::int32_t RandomKey() {
  const auto bits = static_cast<std::uint32_t>(util::ProcessRandom().Int63() >> 31);
  return static_cast<std::int32_t>(0u - bits);
}

// The short name of a record type: deviceNameRegexp's group in lower case, else "device".
std::string deviceName(const std::string& type_name) {
  std::smatch m;
  if (!std::regex_search(type_name, m, deviceNameRegexp())) return "device";
  std::string name = m[1].str();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return name;
}

std::string DeviceName(const Device& device) {
  const reflect::Type* t = RecordType(device);
  return deviceName(t == nullptr ? std::string() : t->name);
}

std::int32_t UnitOf(const types::VirtualDevice& d) { return d.UnitNumber.value_or(0); }

void setDefaultCdromBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the drive");
  types::VirtualCdromAtapiBackingInfo b;
  b.DeviceName = "cdrom-" + std::to_string(d.ControllerKey) + "-" + std::to_string(UnitOf(d));
  b.UseAutoDetect = false;
  d.Backing = NewBacking(std::move(b));
}

void setDefaultFloppyBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the drive");
  types::VirtualFloppyDeviceBackingInfo b;
  b.DeviceName = "floppy-" + std::to_string(UnitOf(d));
  b.UseAutoDetect = false;
  d.Backing = NewBacking(std::move(b));
}

void setDefaultSerialPortBacking(const Device& device) {
  auto& d = RequiredPart<types::VirtualDevice>(device, "the serial port");
  types::VirtualSerialPortURIBackingInfo b;
  b.Direction = "client";
  b.ServiceURI = "localhost:0";
  d.Backing = NewBacking(std::move(b));
}

types::VirtualDeviceConnectInfo AllConnected() {
  types::VirtualDeviceConnectInfo info;
  info.StartConnected = true;
  info.AllowGuestControl = true;
  info.Connected = true;
  return info;
}

// Whether two backings of the same kind identify the same thing.
bool SameBacking(const reflect::Interface& a, const reflect::Interface& b) {
  using types::PartOf;
  if (const auto* x = PartOf<types::VirtualEthernetCardNetworkBackingInfo>(a)) {
    return x->DeviceName == PartOf<types::VirtualEthernetCardNetworkBackingInfo>(b)->DeviceName;
  }
  if (const auto* x = PartOf<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(a)) {
    const auto* y = PartOf<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(b);
    return x->Port.SwitchUuid == y->Port.SwitchUuid && x->Port.PortgroupKey == y->Port.PortgroupKey;
  }
  if (const auto* x = PartOf<types::VirtualDiskFlatVer2BackingInfo>(a)) {
    const auto* y = PartOf<types::VirtualDiskFlatVer2BackingInfo>(b);
    if (x->Parent && y->Parent) return x->Parent->FileName == y->Parent->FileName;
    return x->FileName == y->FileName;
  }
  if (const auto* x = PartOf<types::VirtualSerialPortURIBackingInfo>(a)) {
    return x->ServiceURI == PartOf<types::VirtualSerialPortURIBackingInfo>(b)->ServiceURI;
  }
  if (const auto* x = PartOf<types::VirtualDeviceFileBackingInfo>(a)) {
    return x->FileName == PartOf<types::VirtualDeviceFileBackingInfo>(b)->FileName;
  }
  return false;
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
  return true;
}

// The devices of `l` of the kind `kind` or of a kind built on it.
VirtualDeviceList OfKind(const VirtualDeviceList& l, const reflect::Type* kind) {
  return l.Select([kind](const Device& d) { return IsA(d, kind); });
}

// The first controller of the kind `kind` with room for another device.
Device Pick(const VirtualDeviceList& l, const reflect::Type* kind) {
  for (const Device& d : OfKind(l, kind)) {
    const auto* c = types::PartOf<types::VirtualController>(d);
    if (c == nullptr) continue;
    const std::size_t n = c->Device.size();
    if (IsA<types::VirtualSCSIController>(d)) {
      if (n < 15) return d;
    } else if (IsA<types::VirtualIDEController>(d)) {
      if (n < 2) return d;
    } else if (IsA<types::VirtualNVMEController>(d)) {
      if (n < 8) return d;
    } else {
      return d;
    }
  }
  return {};
}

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

VirtualDeviceList SCSIControllerTypes() {
  VirtualDeviceList l = {
      NewDevice(std::make_shared<types::VirtualLsiLogicController>()),
      NewDevice(std::make_shared<types::VirtualBusLogicController>()),
      NewDevice(std::make_shared<types::ParaVirtualSCSIController>()),
      NewDevice(std::make_shared<types::VirtualLsiLogicSASController>()),
  };
  for (const Device& d : l) {
    auto& c = RequiredPart<types::VirtualSCSIController>(d, "a SCSI type");
    c.SharedBus = "noSharing";
    c.BusNumber = -1;
  }
  return l;
}

VirtualDeviceList EthernetCardTypes() {
  VirtualDeviceList l = {
      NewDevice(std::make_shared<types::VirtualE1000>()),
      NewDevice(std::make_shared<types::VirtualE1000e>()),
      NewDevice(std::make_shared<types::VirtualBrendix2>()),
      NewDevice(std::make_shared<types::VirtualBrendix3>()),
      NewDevice(std::make_shared<types::VirtualPCNet32>()),
      NewDevice(std::make_shared<types::VirtualSriovEthernetCard>()),
  };
  for (const Device& d : l) RequiredPart<types::VirtualDevice>(d, "a card type").Key = RandomKey();
  return l;
}

VirtualDeviceList VirtualDeviceList::Select(const std::function<bool(const Device&)>& pred) const {
  VirtualDeviceList out;
  for (const Device& d : *this) {
    if (pred(d)) out.push_back(d);
  }
  return out;
}

VirtualDeviceList VirtualDeviceList::SelectByType(const Device& kind) const {
  const reflect::Type* t = RecordType(kind);
  if (t == nullptr) return {};
  return OfKind(*this, t);
}

VirtualDeviceList VirtualDeviceList::SelectByBackingInfo(
    const types::BaseVirtualDeviceBackingInfo& backing) const {
  const reflect::Type* kind = RecordType(backing);
  if (kind == nullptr) return {};
  const bool kind_alone = types::FindPart(backing.type(), backing.value(), kind) == nullptr;
  return Select([&](const Device& d) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    if (device == nullptr || RecordType(device->Backing) != kind) return false;
    if (types::FindPart(device->Backing.type(), device->Backing.value(), kind) == nullptr) {
      return false;
    }
    return kind_alone || SameBacking(device->Backing, backing);
  });
}

Device VirtualDeviceList::Find(std::string_view name) const {
  for (const Device& d : *this) {
    if (Name(d) == name) return d;
  }
  return {};
}

Device VirtualDeviceList::FindByKey(std::int32_t key) const {
  for (const Device& d : *this) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    if (device != nullptr && device->Key == key) return d;
  }
  return {};
}

base::Result<Device> VirtualDeviceList::findController(std::string_view name,
                                                       const reflect::Type* kind,
                                                       std::string_view kind_text) const {
  if (!name.empty()) {
    Device d = Find(name);
    if (d.IsNil()) return {{}, base::Error::New("device '" + std::string(name) + "' not found")};
    if (!IsA(d, kind)) {
      return {{},
              base::Error::New(std::string(name) + " is not an " + std::string(kind_text) +
                               " controller")};
    }
    return {std::move(d), {}};
  }
  Device c = Pick(*this, kind);
  if (c.IsNil()) {
    return {{}, base::Error::New("no available " + std::string(kind_text) + " controller")};
  }
  return {std::move(c), {}};
}

base::Result<Device> VirtualDeviceList::FindIDEController(std::string_view name) const {
  return findController(name, reflect::TypeOf<types::VirtualIDEController>(), "IDE");
}

base::Result<Device> VirtualDeviceList::FindSCSIController(std::string_view name) const {
  return findController(name, reflect::TypeOf<types::VirtualSCSIController>(), "SCSI");
}

base::Result<Device> VirtualDeviceList::FindNVMEController(std::string_view name) const {
  return findController(name, reflect::TypeOf<types::VirtualNVMEController>(), "NVME");
}

base::Result<Device> VirtualDeviceList::FindDiskController(std::string_view name) const {
  if (name == "ide") return FindIDEController("");
  if (name == "scsi" || name.empty()) return FindSCSIController("");
  if (name == "nvme") return FindNVMEController("");
  Device d = Find(name);
  if (!IsA<types::VirtualController>(d)) {
    return {{}, base::Error::New(std::string(name) + " is not a valid controller")};
  }
  return {std::move(d), {}};
}

Device VirtualDeviceList::PickController(const Device& kind) const {
  const reflect::Type* t = RecordType(kind);
  if (t == nullptr) return {};
  return Pick(*this, t);
}

base::Result<Device> VirtualDeviceList::CreateIDEController() const {
  auto ide = std::make_shared<types::VirtualIDEController>();
  ide->Key = NewKey();
  return {NewDevice(std::move(ide)), {}};
}

base::Result<Device> VirtualDeviceList::CreateSCSIController(std::string_view name) const {
  VirtualDeviceList ctypes = SCSIControllerTypes();
  std::string want(name);
  if (want.empty() || want == "scsi") {
    want = Type(ctypes.front());
  } else if (want == "virtualscsi") {
    want = "pvscsi";
  }
  VirtualDeviceList found = ctypes.Select([&](const Device& d) { return Type(d) == want; });
  if (found.empty()) {
    return {{}, base::Error::New("unknown SCSI controller type '" + want + "'")};
  }
  auto& c = RequiredPart<types::VirtualSCSIController>(found.front(), "a SCSI type");
  c.BusNumber = newBusNumber(reflect::TypeOf<types::VirtualSCSIController>());
  c.Key = NewKey();
  c.ScsiCtlrUnitNumber = 7;
  return {found.front(), {}};
}

base::Result<Device> VirtualDeviceList::CreateNVMEController() const {
  auto nvme = std::make_shared<types::VirtualNVMEController>();
  nvme->BusNumber = newBusNumber(reflect::TypeOf<types::VirtualNVMEController>());
  nvme->Key = NewKey();
  return {NewDevice(std::move(nvme)), {}};
}

std::int32_t VirtualDeviceList::newBusNumber(const reflect::Type* kind) const {
  const auto& table =
      kind == reflect::TypeOf<types::VirtualNVMEController>() ? nvmeBusNumbers : scsiBusNumbers;
  std::vector<std::int32_t> used;
  for (const Device& d : OfKind(*this, kind)) {
    const std::int32_t bus = types::PartOf<types::VirtualController>(d)->BusNumber;
    if (bus >= 0) used.push_back(bus);
  }
  std::sort(used.begin(), used.end());
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i == used.size() || table[i] != used[i]) return table[i];
  }
  return -1;
}

std::int32_t VirtualDeviceList::NewKey() const {
  std::int32_t key = -200;
  for (const Device& d : *this) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    if (device != nullptr && device->Key < key) key = device->Key;
  }
  // The lowest possible key wraps around, as the server's 32-bit keys do.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(key) - 1u);
}

std::int32_t VirtualDeviceList::newUnitNumber(const Device& controller) const {
  std::array<bool, kUnitSlots> taken{};
  // Units outside the slots neither take one nor fail the choice.
  auto take = [&taken](std::int32_t unit) {
    if (unit >= 0 && unit < kUnitSlots) taken[static_cast<std::size_t>(unit)] = true;
  };
  if (const auto* scsi = types::PartOf<types::VirtualSCSIController>(controller)) {
    take(scsi->ScsiCtlrUnitNumber);
  }
  const std::int32_t key = RequiredPart<types::VirtualDevice>(controller, "the controller").Key;
  for (const Device& d : *this) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    if (device != nullptr && device->ControllerKey == key && device->UnitNumber) {
      take(*device->UnitNumber);
    }
  }
  const auto free = std::find(taken.begin(), taken.end(), false);
  return free == taken.end() ? -1 : static_cast<std::int32_t>(free - taken.begin());
}

void VirtualDeviceList::AssignController(const Device& device, const Device& controller) const {
  auto& c = RequiredPart<types::VirtualController>(controller, "the controller");
  auto& d = RequiredPart<types::VirtualDevice>(device, "the device");
  const std::int32_t unit = newUnitNumber(controller);
  d.ControllerKey = c.Key;
  d.UnitNumber = unit;
  if (d.Key == 0) d.Key = RandomKey();
}

Device VirtualDeviceList::CreateDisk(const Device& controller,
                                     const types::ManagedObjectReference& ds,
                                     std::string name) const {
  if (!name.empty() && base::gofmt::path::Ext(name) != ".qdsk") name += ".qdsk";
  types::VirtualDiskFlatVer2BackingInfo backing;
  backing.DiskMode = "persistent";
  backing.ThinProvisioned = true;
  backing.FileName = std::move(name);
  backing.Datastore = ds;
  auto disk = std::make_shared<types::VirtualDisk>();
  disk->Backing = NewBacking(std::move(backing));
  Device device = NewDevice(std::move(disk));
  AssignController(device, controller);
  return device;
}

Device VirtualDeviceList::ChildDisk(const Device& parent) const {
  const auto* disk = types::PartOf<types::VirtualDisk>(parent);
  if (disk == nullptr) return {};
  std::shared_ptr<types::VirtualDiskFlatVer2BackingInfo> backing =
      SharedRecord<types::VirtualDiskFlatVer2BackingInfo>(disk->Backing);
  if (backing == nullptr) return {};
  DatastorePath p;
  // A file name that is no datastore path leaves the datastore name empty: "[]".
  std::ignore = p.FromString(backing->FileName);
  p.Path.clear();

  types::VirtualDiskFlatVer2BackingInfo child_backing;
  child_backing.FileName = p.String();
  child_backing.Datastore = backing->Datastore;
  child_backing.Parent = backing;
  child_backing.DiskMode = backing->DiskMode;
  child_backing.ThinProvisioned = backing->ThinProvisioned;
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
  Device c = Pick(*this, reflect::TypeOf<types::VirtualSIOController>());
  if (c.IsNil()) return {{}, base::Error::New("no available SIO controller")};
  Device floppy = NewDevice(std::make_shared<types::VirtualFloppy>());
  AssignController(floppy, c);
  setDefaultFloppyBacking(floppy);
  MutablePart<types::VirtualDevice>(floppy)->Connectable = AllConnected();
  return {std::move(floppy), {}};
}

base::Result<Device> VirtualDeviceList::CreateSerialPort() const {
  auto record = std::make_shared<types::VirtualSerialPort>();
  record->YieldOnPoll = true;
  Device c = Pick(*this, reflect::TypeOf<types::VirtualSIOController>());
  if (c.IsNil()) return {{}, base::Error::New("no available SIO controller")};
  Device port = NewDevice(std::move(record));
  AssignController(port, c);
  setDefaultSerialPortBacking(port);
  return {std::move(port), {}};
}

Device VirtualDeviceList::InsertIso(const Device& cdrom, std::string iso) const {
  types::VirtualCdromIsoBackingInfo b;
  b.FileName = std::move(iso);
  RequiredPart<types::VirtualCdrom>(cdrom, "the drive").Backing = NewBacking(std::move(b));
  return cdrom;
}

Device VirtualDeviceList::EjectIso(const Device& cdrom) const {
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
  VirtualDeviceList ctypes = EthernetCardTypes();
  std::string want(name);
  if (want.empty()) want = DeviceName(ctypes.front());
  VirtualDeviceList found = ctypes.Select([&](const Device& d) { return DeviceName(d) == want; });
  if (found.empty()) {
    return {{}, base::Error::New("unknown ethernet card type '" + want + "'")};
  }
  RequiredPart<types::VirtualDevice>(found.front(), "a card type").Backing = std::move(backing);
  return {found.front(), {}};
}

std::string VirtualDeviceList::PrimaryMacAddress() const {
  const auto* card = types::PartOf<types::VirtualEthernetCard>(Find("ethernet-0"));
  return card == nullptr ? std::string() : card->MacAddress;
}

std::vector<BootableDevice> VirtualDeviceList::BootOrder(
    const std::vector<std::string>& order) const {
  const auto& table = bootableDevices();
  std::vector<BootableDevice> out;
  for (const std::string& name : order) {
    if (auto kind = table.find(name); kind != table.end()) {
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
    if (auto kind = table.find(Type(d)); kind != table.end()) out.push_back(kind->second(d));
  }
  return out;
}

VirtualDeviceList VirtualDeviceList::SelectBootOrder(
    const std::vector<BootableDevice>& order) const {
  const auto& table = bootableDevices();
  VirtualDeviceList out;
  for (const BootableDevice& record : order) {
    for (const Device& d : *this) {
      auto kind = table.find(Type(d));
      if (kind != table.end() && SameBootRecord(kind->second(d), record)) out.push_back(d);
    }
  }
  return out;
}

std::string VirtualDeviceList::TypeName(const Device& device) const {
  const reflect::Type* t = RecordType(device);
  return t == nullptr ? std::string() : t->name;
}

std::string VirtualDeviceList::Type(const Device& device) const {
  if (IsA<types::VirtualEthernetCard>(device)) return "ethernet";
  if (IsA<types::ParaVirtualSCSIController>(device)) return "pvscsi";
  if (IsA<types::VirtualLsiLogicSASController>(device)) return "lsilogic-sas";
  if (IsA<types::VirtualNVMEController>(device)) return "nvme";
  return DeviceName(device);
}

std::string VirtualDeviceList::Name(const Device& device) const {
  const std::string type = Type(device);
  const auto* d = types::PartOf<types::VirtualDevice>(device);
  if (d == nullptr) return type + "-0";
  std::string key;
  if (type == "disk") {
    key = std::to_string(d->ControllerKey) + "-" + std::to_string(UnitOf(*d));
  } else if (type == "ethernet") {
    key = std::to_string(static_cast<std::int64_t>(UnitOf(*d)) - 7);
  } else {
    key = std::to_string(d->Key);
  }
  return type + "-" + key;
}

base::Result<std::vector<types::VirtualDeviceConfigSpec>> VirtualDeviceList::ConfigSpec(
    std::string_view op) const {
  std::string fop;
  if (op == "add") {
    fop = "create";
  } else if (op == "edit") {
    fop = "replace";
  } else if (op == "remove") {
    fop = "destroy";
  } else {
    return {{}, base::Error::New("unknown op")};
  }
  std::vector<types::VirtualDeviceConfigSpec> specs;
  specs.reserve(size());
  for (const Device& d : *this) {
    types::VirtualDeviceConfigSpec spec;
    spec.Operation = std::string(op);
    spec.Device = d;
    if (RecordType(d) == reflect::TypeOf<types::VirtualDisk>()) {
      const auto* disk = types::PartOf<types::VirtualDisk>(d);
      spec.FileOperation = fop;
      // An added disk without capacity attaches an existing file, unless it is a child disk,
      // whose delta file must be made.
      if (op == "add" && disk->CapacityInKB == 0) {
        const auto* flat = types::PartOf<types::VirtualDiskFlatVer2BackingInfo>(disk->Backing);
        if (flat == nullptr || flat->Parent == nullptr) spec.FileOperation.clear();
      }
    }
    specs.push_back(std::move(spec));
  }
  return {std::move(specs), {}};
}

}  // namespace peldor::torvane::object
