// The changed-block query of a machine's disk: which areas of the disk changed since a
// snapshot, found through the change id the snapshot's copy of the disk carries.
#include "base/gofmt/printf.h"
#include "base/reflect/type.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

// The record type's name of the backing held, or "none".
std::string BackingKindName(const types::BaseVirtualDeviceBackingInfo& backing) {
  // The nil test comes first so that type() is asked only of a held backing. A pointer type is
  // replaced by the type it points to, which gives the plain record name, such as
  // VirtualDeviceFileBackingInfo.
  const base::reflect::Type* t = backing.IsNil() ? nullptr : backing.type();
  if (t != nullptr && t->kind == base::reflect::Kind::kPtr) t = t->elem;
  return t == nullptr ? "none" : t->name;
}

// The change id of a disk backing of a kind that has one; none for another kind.
std::optional<std::string> ChangeIdOf(const types::BaseVirtualDeviceBackingInfo& backing) {
  // Each of these kinds has its own ChangeId field, so they are tried in turn. An empty id is
  // still returned as a value, which lets the caller tell a disk without tracking from a backing
  // kind that has no such field.
  if (const auto* b = types::PartOf<types::VirtualDiskFlatVer2BackingInfo>(backing)) {
    return b->ChangeId;
  }
  if (const auto* b = types::PartOf<types::VirtualDiskSparseVer2BackingInfo>(backing)) {
    return b->ChangeId;
  }
  if (const auto* b = types::PartOf<types::VirtualDiskRawDiskMappingVer1BackingInfo>(backing)) {
    return b->ChangeId;
  }
  if (const auto* b = types::PartOf<types::VirtualDiskRawDiskVer2BackingInfo>(backing)) {
    return b->ChangeId;
  }
  return std::nullopt;
}

}  // namespace

base::Result<types::DiskChangeInfo> VirtualMachine::QueryChangedDiskAreas(
    const base::Context& ctx, const types::ManagedObjectReference& baseSnapshot,
    const types::ManagedObjectReference* curSnapshot, const types::VirtualDisk& disk,
    std::int64_t offset) const {
  // For a disk of 1024 bytes, offset 1025 fails here with 0x401 and 0x400 in the text, before any
  // request.
  if (offset > disk.CapacityInBytes) {
    return {
        {},
        base::Error::New(base::gofmt::Sprintf("offset is greater than the disk size (%#x and %#x)",
                                              offset, disk.CapacityInBytes))};
  }
  // Nothing lies past the end, so the answer is an area of length 0 starting at the offset, again
  // without a request.
  if (offset == disk.CapacityInBytes) return {types::DiskChangeInfo{offset, 0, {}}, {}};

  dal25::mo::VirtualMachineSnapshot snapshot;
  if (base::Error err = Properties(ctx, baseSnapshot, {"config.hardware"}, &snapshot)) {
    return {{},
            base::Error::New("failed to fetch config.hardware of snapshot " +
                             baseSnapshot.String() + ": " + err.Text())};
  }
  std::string change_id;
  for (const object::Device& d : snapshot.Config.Hardware.Device) {
    const auto* device = types::PartOf<types::VirtualDevice>(d);
    // The snapshot's copy of the disk is recognised by its device key. Entries that are not
    // virtual devices are skipped.
    if (device == nullptr || device->Key != disk.Key) continue;
    std::optional<std::string> id = ChangeIdOf(device->Backing);
    if (!id) {
      return {{},
              base::Error::New(
                  "disk " + std::to_string(disk.Key) +
                  " has backing info without .ChangeId: " + BackingKindName(device->Backing))};
    }
    change_id = std::move(*id);
    break;
  }
  // Two cases end here: the matching disk has an empty change id, or no device of the snapshot has
  // the key.
  if (change_id.empty()) {
    return {{},
            base::Error::New("change tracking is not enabled on disk " + std::to_string(disk.Key))};
  }
  // A null curSnapshot leaves the optional unset, and the request then has no snapshot element.
  std::optional<types::ManagedObjectReference> current;
  if (curSnapshot != nullptr) current = *curSnapshot;
  return Plain<methods::QueryChangedDiskAreas, AsValue>(ctx, *this, std::move(current), disk.Key,
                                                        offset, std::move(change_id));
}

}  // namespace peldor::torvane::object
