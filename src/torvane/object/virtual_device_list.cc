/*
 * Selects, names and prepares virtual devices held in a list, and turns the list into
 * configuration specs. Selection works on record kinds through reflection, and lookups by name
 * compare against names computed from type, key and unit. To add a device, a controller is found
 * or created, AssignController links the device to it, and ConfigSpec describes the change. The
 * methods here leave the list's membership alone, so the caller has to append a created controller
 * or an assigned device before the next key, bus or unit number is chosen; otherwise the same
 * number can come out again.
 */
#include "torvane/object/virtual_device_list.h"

#include <algorithm>
#include <array>

#include "torvane/object/device_parts.h"

namespace peldor::torvane::object {
namespace {

using namespace device_parts;

constexpr std::array<std::int32_t, 4> scsiBusNumbers = {0, 1, 2, 3};
constexpr std::array<std::int32_t, 4> nvmeBusNumbers = {0, 1, 2, 3};
constexpr int kUnitSlots = 30;

// Whether two backings of the same kind identify the same thing.
bool SameBacking(const reflect::Interface& a, const reflect::Interface& b) {
  using types::PartOf;
  // The branches dereference the part of `b` unchecked, so the caller must have made sure that
  // both backings are of one kind, as SelectByBackingInfo does.
  if (const auto* x = PartOf<types::VirtualEthernetCardNetworkBackingInfo>(a)) {
    return x->DeviceName == PartOf<types::VirtualEthernetCardNetworkBackingInfo>(b)->DeviceName;
  }
  if (const auto* x = PartOf<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(a)) {
    const auto* y = PartOf<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(b);
    return x->Port.SwitchUuid == y->Port.SwitchUuid && x->Port.PortgroupKey == y->Port.PortgroupKey;
  }
  if (const auto* x = PartOf<types::VirtualDiskFlatVer2BackingInfo>(a)) {
    const auto* y = PartOf<types::VirtualDiskFlatVer2BackingInfo>(b);
    // Two child disks match when they share a parent: a.vmdk and b.vmdk both made from base.vmdk
    // count as the same. With a parent on one side only, the disks' own file names decide.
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

// The first controller of the kind `kind` with room for another device.
Device Pick(const VirtualDeviceList& l, const reflect::Type* kind) {
  for (const Device& d : OfKind(l, kind)) {
    const auto* c = types::PartOf<types::VirtualController>(d);
    if (c == nullptr) continue;
    // The count comes from the controller's own Device list, which AssignController does not
    // update, so devices it has linked do not use up room here.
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
    // newBusNumber skips negative bus numbers, so a template put in a list claims no bus;
    // CreateSCSIController sets the real one.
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
  // A backing that names a kind but holds no record of it, such as a typed null, selects on the
  // kind alone.
  const bool kind_alone = types::FindPart(backing.type(), backing.value(), kind) == nullptr;
  return Select([&](const Device& d) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    // Kinds are compared exactly, so a backing of a derived kind is left out. Together with the
    // next check this meets SameBacking's precondition.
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
  // A named controller is checked for its kind but not for free room; only an empty name goes
  // through Pick, which does look at room.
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
  // These words choose a kind and are tested before device names, so they take the first
  // controller of that kind with room. An empty name means SCSI.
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
    // The default is whatever SCSIControllerTypes lists first, so reordering that list changes it.
    want = Type(ctypes.front());
  } else if (want == "virtualscsi") {
    want = "pvscsi";
  }
  VirtualDeviceList found = ctypes.Select([&](const Device& d) { return Type(d) == want; });
  if (found.empty()) {
    return {{}, base::Error::New("unknown SCSI controller type '" + want + "'")};
  }
  auto& c = RequiredPart<types::VirtualSCSIController>(found.front(), "a SCSI type");
  // All SCSI controllers in this list are counted, whatever their model, because they share one
  // range of bus numbers.
  c.BusNumber = newBusNumber(reflect::TypeOf<types::VirtualSCSIController>());
  c.Key = NewKey();
  // The controller itself occupies unit 7; newUnitNumber reads this field and skips that unit.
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
  // Both sequences ascend, so the first position where they differ gives the free bus: with 0, 1
  // and 3 in use, the table's 2 differs from 3 at index 2 and is returned. Reaching the end of
  // `used` first gives the next table entry, so a list without such controllers yields 0.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i == used.size() || table[i] != used[i]) return table[i];
  }
  return -1;
}

std::int32_t VirtualDeviceList::NewKey() const {
  // New devices get negative keys below those in the list: an empty list gives -201, and one whose
  // lowest key is -205 gives -206. Positive keys do not matter.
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
    // The controller's own unit counts as taken: with disks on 0 to 6 and the controller on 7, the
    // next device gets 8.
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
  // Chosen before the device is changed: if the device is in this list and moves here from another
  // controller, setting ControllerKey first would make its old unit count as taken on the new one.
  const std::int32_t unit = newUnitNumber(controller);
  d.ControllerKey = c.Key;
  d.UnitNumber = unit;
  // A key that is already set is kept, so links to it through ControllerKey stay valid.
  if (d.Key == 0) d.Key = RandomKey();
}

std::string VirtualDeviceList::TypeName(const Device& device) const {
  const reflect::Type* t = RecordType(device);
  return t == nullptr ? std::string() : t->name;
}

std::string VirtualDeviceList::Type(const Device& device) const {
  // These special names are tested before the general DeviceName. CreateSCSIController matches
  // against the same strings and Name builds on them, so a change here alters both the accepted
  // controller types and the names that Find compares.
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
    // A disk is named by its place, not its key: unit 2 on controller 1000 gives disk-1000-2, so
    // moving the disk changes its name.
    key = std::to_string(d->ControllerKey) + "-" + std::to_string(UnitOf(*d));
  } else if (type == "ethernet") {
    // Card numbering starts at unit 7: unit 7 gives ethernet-0 and unit 8 gives ethernet-1. The
    // wider type keeps the subtraction from overflowing for the lowest unit numbers.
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
    // Decided before the loop, so an unknown word fails for an empty list too.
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
