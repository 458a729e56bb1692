// What a virtual device is backed by, held by reference through BaseVirtualDeviceBackingInfo and
// written with its kind attribute: files (disk images, ISO and floppy images, serial-port
// files), host devices (drives, networks), URIs (serial ports over the network), opaque networks
// and distributed switch ports. The disk backings carry the change id of changed-block tracking
// (ChangeId, empty when tracking is off). Plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Has no members and no virtual functions, so a plain C++ reference to this base cannot tell which
// kind it refers to. The kind is known through the holder below, which is why code should pass
// backings on in the holder and not as a copy of this base, which would drop the members of the
// derived kind.
struct VirtualDeviceBackingInfo {};
PELDOR_RECORD(VirtualDeviceBackingInfo, "types")

// A backing of any kind, held by reference.
struct BaseVirtualDeviceBackingInfo : base::reflect::Interface {};
// The backing structs do not derive from this holder; it is the type a device's Backing member
// has, so that one member can take any of the kinds in the list at the end.
PELDOR_INTERFACE(BaseVirtualDeviceBackingInfo, "types")

// FileName is always written; BackingObjectId is left out when empty.
struct VirtualDeviceFileBackingInfo : VirtualDeviceBackingInfo {
  std::string FileName;
  // A reference to the datastore object beside the file's name. It is absent, and left out of the
  // XML, when no reference is given.
  std::optional<types::ManagedObjectReference> Datastore;
  std::string BackingObjectId;
};
// PELDOR_BASE repeats the C++ base for the descriptor, as each derived record here does; a change
// of base class has to be made in both places.
PELDOR_RECORD(VirtualDeviceFileBackingInfo, "types", PELDOR_BASE(VirtualDeviceBackingInfo, ""),
              PELDOR_FIELD(FileName, R"(xml:"fileName")"),
              PELDOR_FIELD(Datastore, R"(xml:"datastore,omitempty")"),
              PELDOR_FIELD(BackingObjectId, R"(xml:"backingObjectId,omitempty")"))

// DeviceName is always written.
struct VirtualDeviceDeviceBackingInfo : VirtualDeviceBackingInfo {
  std::string DeviceName;
  // Has three states: not set, false and true. Check that it is set before reading it, since not
  // set is not the same as false.
  std::optional<bool> UseAutoDetect;
};
PELDOR_RECORD(VirtualDeviceDeviceBackingInfo, "types", PELDOR_BASE(VirtualDeviceBackingInfo, ""),
              PELDOR_FIELD(DeviceName, R"(xml:"deviceName")"),
              PELDOR_FIELD(UseAutoDetect, R"(xml:"useAutoDetect,omitempty")"))

// ServiceURI and Direction ("client" or "server") are always written, ProxyURI left out when
// empty.
struct VirtualDeviceURIBackingInfo : VirtualDeviceBackingInfo {
  // Neither this nor Direction has omitempty, so a default-made backing still writes both
  // elements, empty.
  std::string ServiceURI;
  std::string Direction;
  std::string ProxyURI;
};
PELDOR_RECORD(VirtualDeviceURIBackingInfo, "types", PELDOR_BASE(VirtualDeviceBackingInfo, ""),
              PELDOR_FIELD(ServiceURI, R"(xml:"serviceURI")"),
              PELDOR_FIELD(Direction, R"(xml:"direction")"),
              PELDOR_FIELD(ProxyURI, R"(xml:"proxyURI,omitempty")"))

struct VirtualCdromIsoBackingInfo : VirtualDeviceFileBackingInfo {};
// Adds no member to the file backing, so only the kind sets an ISO image apart from the other file
// backings. Putting the base type into a holder instead would keep the same file name but lose
// that distinction.
PELDOR_RECORD(VirtualCdromIsoBackingInfo, "types", PELDOR_BASE(VirtualDeviceFileBackingInfo, ""))

struct VirtualFloppyImageBackingInfo : VirtualDeviceFileBackingInfo {};
PELDOR_RECORD(VirtualFloppyImageBackingInfo, "types", PELDOR_BASE(VirtualDeviceFileBackingInfo, ""))

struct VirtualSerialPortFileBackingInfo : VirtualDeviceFileBackingInfo {};
// The same three members as any file backing. A serial port that is reached through a URI uses
// VirtualSerialPortURIBackingInfo, which has no FileName.
PELDOR_RECORD(VirtualSerialPortFileBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceFileBackingInfo, ""))

// A flat disk file. DiskMode ("persistent", "independent_persistent", ...) is always written.
// Parent is the backing of the disk this one is a child (delta) of; copies share it.
struct VirtualDiskFlatVer2BackingInfo : VirtualDeviceFileBackingInfo {
  std::string DiskMode;
  // This and the other optional flags of the record tell a setting that was not given from one set
  // to false. Assigning false to a flag that was not set therefore changes the record.
  std::optional<bool> Split;
  std::optional<bool> WriteThrough;
  std::optional<bool> ThinProvisioned;
  std::optional<bool> EagerlyScrub;
  std::string Uuid;
  std::string ContentId;
  // Belongs to this one backing; each Parent has a ChangeId of its own.
  std::string ChangeId;
  // A pointer is needed because a struct cannot contain itself by value. The chain ends at a null
  // Parent: for a disk C on B on A, C.Parent is B, B.Parent is A and A.Parent is null. A copy of C
  // points to the same B, so a change made to B through the copy shows in the original too. Do not
  // link a backing back to one of its children: the shared pointers would keep each other alive
  // and a walk along Parent would not end.
  std::shared_ptr<VirtualDiskFlatVer2BackingInfo> Parent;
  std::string DeltaDiskFormat;
  std::optional<bool> DigestEnabled;
  std::string Sharing;
};
// Parent has no typeattr, unlike a device's Backing: its type is fixed by the member, so there is
// no kind to choose when it is read. The parent of a flat backing is thus held as a flat backing.
PELDOR_RECORD(VirtualDiskFlatVer2BackingInfo, "types",
              PELDOR_BASE(VirtualDeviceFileBackingInfo, ""),
              PELDOR_FIELD(DiskMode, R"(xml:"diskMode")"),
              PELDOR_FIELD(Split, R"(xml:"split,omitempty")"),
              PELDOR_FIELD(WriteThrough, R"(xml:"writeThrough,omitempty")"),
              PELDOR_FIELD(ThinProvisioned, R"(xml:"thinProvisioned,omitempty")"),
              PELDOR_FIELD(EagerlyScrub, R"(xml:"eagerlyScrub,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(ContentId, R"(xml:"contentId,omitempty")"),
              PELDOR_FIELD(ChangeId, R"(xml:"changeId,omitempty")"),
              PELDOR_FIELD(Parent, R"(xml:"parent,omitempty")"),
              PELDOR_FIELD(DeltaDiskFormat, R"(xml:"deltaDiskFormat,omitempty")"),
              PELDOR_FIELD(DigestEnabled, R"(xml:"digestEnabled,omitempty")"),
              PELDOR_FIELD(Sharing, R"(xml:"sharing,omitempty")"))

struct VirtualDiskSparseVer2BackingInfo : VirtualDeviceFileBackingInfo {
  // Declared anew in each disk backing that has it, not inherited from the file backing. Code that
  // handles disk modes has to deal with each kind by itself.
  std::string DiskMode;
  std::optional<bool> Split;
  std::optional<bool> WriteThrough;
  // A plain number with omitempty: 0 is left out, so no space used and no figure given look alike
  // to a reader.
  std::int64_t SpaceUsedInKB = 0;
  std::string Uuid;
  std::string ContentId;
  std::string ChangeId;
  // Follows the same rules as the flat backing's Parent, but links only sparse backings to each
  // other.
  std::shared_ptr<VirtualDiskSparseVer2BackingInfo> Parent;
};
// The set of members is smaller than the flat backing's: there is no ThinProvisioned,
// EagerlyScrub, DeltaDiskFormat, DigestEnabled or Sharing, so code shared between the two cannot
// count on them.
PELDOR_RECORD(VirtualDiskSparseVer2BackingInfo, "types",
              PELDOR_BASE(VirtualDeviceFileBackingInfo, ""),
              PELDOR_FIELD(DiskMode, R"(xml:"diskMode")"),
              PELDOR_FIELD(Split, R"(xml:"split,omitempty")"),
              PELDOR_FIELD(WriteThrough, R"(xml:"writeThrough,omitempty")"),
              PELDOR_FIELD(SpaceUsedInKB, R"(xml:"spaceUsedInKB,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(ContentId, R"(xml:"contentId,omitempty")"),
              PELDOR_FIELD(ChangeId, R"(xml:"changeId,omitempty")"),
              PELDOR_FIELD(Parent, R"(xml:"parent,omitempty")"))

struct VirtualDiskRawDiskMappingVer1BackingInfo : VirtualDeviceFileBackingInfo {
  std::string LunUuid;
  // A member of this record, not the DeviceName of VirtualDeviceDeviceBackingInfo: a raw mapping
  // is built on the file backing, so looking for its device-backing part does not find this name.
  std::string DeviceName;
  std::string CompatibilityMode;
  // Left out when empty here, while the flat and sparse backings write their DiskMode even when it
  // is empty.
  std::string DiskMode;
  std::string Uuid;
  std::string ContentId;
  std::string ChangeId;
  // Null ends the chain, as in the other disk backings; copies of the record share the parent.
  std::shared_ptr<VirtualDiskRawDiskMappingVer1BackingInfo> Parent;
  std::string Sharing;
};
PELDOR_RECORD(VirtualDiskRawDiskMappingVer1BackingInfo, "types",
              PELDOR_BASE(VirtualDeviceFileBackingInfo, ""),
              PELDOR_FIELD(LunUuid, R"(xml:"lunUuid,omitempty")"),
              PELDOR_FIELD(DeviceName, R"(xml:"deviceName,omitempty")"),
              PELDOR_FIELD(CompatibilityMode, R"(xml:"compatibilityMode,omitempty")"),
              PELDOR_FIELD(DiskMode, R"(xml:"diskMode,omitempty")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(ContentId, R"(xml:"contentId,omitempty")"),
              PELDOR_FIELD(ChangeId, R"(xml:"changeId,omitempty")"),
              PELDOR_FIELD(Parent, R"(xml:"parent,omitempty")"),
              PELDOR_FIELD(Sharing, R"(xml:"sharing,omitempty")"))

struct VirtualDiskRawDiskVer2BackingInfo : VirtualDeviceFileBackingInfo {
  // Comes in addition to the inherited FileName. Neither tag has omitempty, so both elements are
  // written, and setting one does not fill the other.
  std::string DescriptorFileName;
  std::string Uuid;
  // This kind has a change id but no Parent and no DiskMode, so code that walks a chain of parents
  // has nothing to follow here.
  std::string ChangeId;
  std::string Sharing;
};
PELDOR_RECORD(VirtualDiskRawDiskVer2BackingInfo, "types",
              PELDOR_BASE(VirtualDeviceFileBackingInfo, ""),
              PELDOR_FIELD(DescriptorFileName, R"(xml:"descriptorFileName")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(ChangeId, R"(xml:"changeId,omitempty")"),
              PELDOR_FIELD(Sharing, R"(xml:"sharing,omitempty")"))

struct VirtualCdromAtapiBackingInfo : VirtualDeviceDeviceBackingInfo {};
// Built on the device backing, so it carries a DeviceName where the ISO backing carries a
// FileName. Code that reads a CD-ROM's backing has to tell the two apart by kind.
PELDOR_RECORD(VirtualCdromAtapiBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceDeviceBackingInfo, ""))

struct VirtualFloppyDeviceBackingInfo : VirtualDeviceDeviceBackingInfo {};
PELDOR_RECORD(VirtualFloppyDeviceBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceDeviceBackingInfo, ""))

// A standard network: DeviceName is the network's name.
struct VirtualEthernetCardNetworkBackingInfo : VirtualDeviceDeviceBackingInfo {
  // Identifies the network by object reference, beside the name in the inherited DeviceName. Being
  // optional, it may be absent while the name is given, so check it before use.
  std::optional<types::ManagedObjectReference> Network;
  std::optional<bool> InPassthroughMode;
};
PELDOR_RECORD(VirtualEthernetCardNetworkBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceDeviceBackingInfo, ""),
              PELDOR_FIELD(Network, R"(xml:"network,omitempty")"),
              PELDOR_FIELD(InPassthroughMode, R"(xml:"inPassthroughMode,omitempty")"))

struct VirtualSerialPortURIBackingInfo : VirtualDeviceURIBackingInfo {};
// The service URI, direction and proxy all come from the URI backing; this kind only marks them as
// a serial port's.
PELDOR_RECORD(VirtualSerialPortURIBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceURIBackingInfo, ""))

struct VirtualEthernetCardOpaqueNetworkBackingInfo : VirtualDeviceBackingInfo {
  // Derives straight from the root backing, so there is no DeviceName to read: the network is
  // given by this id and its type, and both are written even when empty.
  std::string OpaqueNetworkId;
  std::string OpaqueNetworkType;
};
PELDOR_RECORD(VirtualEthernetCardOpaqueNetworkBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceBackingInfo, ""),
              PELDOR_FIELD(OpaqueNetworkId, R"(xml:"opaqueNetworkId")"),
              PELDOR_FIELD(OpaqueNetworkType, R"(xml:"opaqueNetworkType")"))

// A port of a distributed switch: the switch, and the port group or port.
struct DistributedVirtualSwitchPortConnection {
  std::string SwitchUuid;
  // This key and PortKey are each left out when empty. With a PortgroupKey of "pg-1" and an empty
  // PortKey, the XML has switchUuid and portgroupKey but no portKey.
  std::string PortgroupKey;
  std::string PortKey;
  // Optional, unlike the plain integers of these records, so a cookie of 0 can be told from no
  // cookie.
  std::optional<std::int32_t> ConnectionCookie;
};
PELDOR_RECORD(DistributedVirtualSwitchPortConnection, "types",
              PELDOR_FIELD(SwitchUuid, R"(xml:"switchUuid")"),
              PELDOR_FIELD(PortgroupKey, R"(xml:"portgroupKey,omitempty")"),
              PELDOR_FIELD(PortKey, R"(xml:"portKey,omitempty")"),
              PELDOR_FIELD(ConnectionCookie, R"(xml:"connectionCookie,omitempty")"))

struct VirtualEthernetCardDistributedVirtualPortBackingInfo : VirtualDeviceBackingInfo {
  // Held by value and without omitempty, so the port element is there even when nothing in it was
  // filled in.
  types::DistributedVirtualSwitchPortConnection Port;
};
PELDOR_RECORD(VirtualEthernetCardDistributedVirtualPortBackingInfo, "types",
              PELDOR_BASE(VirtualDeviceBackingInfo, ""), PELDOR_FIELD(Port, R"(xml:"port")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_VIRTUAL_DEVICE_BACKING_RECORDS(X)                            \
  X(::peldor::torvane::dal25::types::VirtualDeviceBackingInfo)                    \
  X(::peldor::torvane::dal25::types::VirtualDeviceFileBackingInfo)                \
  X(::peldor::torvane::dal25::types::VirtualDeviceDeviceBackingInfo)              \
  X(::peldor::torvane::dal25::types::VirtualDeviceURIBackingInfo)                 \
  X(::peldor::torvane::dal25::types::VirtualCdromIsoBackingInfo)                  \
  X(::peldor::torvane::dal25::types::VirtualFloppyImageBackingInfo)               \
  X(::peldor::torvane::dal25::types::VirtualSerialPortFileBackingInfo)            \
  X(::peldor::torvane::dal25::types::VirtualDiskFlatVer2BackingInfo)              \
  X(::peldor::torvane::dal25::types::VirtualDiskSparseVer2BackingInfo)            \
  X(::peldor::torvane::dal25::types::VirtualDiskRawDiskMappingVer1BackingInfo)    \
  X(::peldor::torvane::dal25::types::VirtualDiskRawDiskVer2BackingInfo)           \
  X(::peldor::torvane::dal25::types::VirtualCdromAtapiBackingInfo)                \
  X(::peldor::torvane::dal25::types::VirtualFloppyDeviceBackingInfo)              \
  X(::peldor::torvane::dal25::types::VirtualEthernetCardNetworkBackingInfo)       \
  X(::peldor::torvane::dal25::types::VirtualSerialPortURIBackingInfo)             \
  X(::peldor::torvane::dal25::types::VirtualEthernetCardOpaqueNetworkBackingInfo) \
  X(::peldor::torvane::dal25::types::DistributedVirtualSwitchPortConnection)      \
  X(::peldor::torvane::dal25::types::VirtualEthernetCardDistributedVirtualPortBackingInfo)
// The record list and the kind list below differ by one name:
// DistributedVirtualSwitchPortConnection is a record but no backing, only a part of one, so it is
// not among the kinds. A new backing kind has to go into both lists; a new helper record goes into
// this one only.
PELDOR_DAL25_VIRTUAL_DEVICE_BACKING_RECORDS(PELDOR_DAL25_EXTERN)

// The backing kinds of BaseVirtualDeviceBackingInfo, for the registry's family.
#define PELDOR_DAL25_VIRTUAL_DEVICE_BACKING_KINDS                                             \
  VirtualDeviceBackingInfo, VirtualDeviceFileBackingInfo, VirtualDeviceDeviceBackingInfo,     \
      VirtualDeviceURIBackingInfo, VirtualCdromIsoBackingInfo, VirtualFloppyImageBackingInfo, \
      VirtualSerialPortFileBackingInfo, VirtualDiskFlatVer2BackingInfo,                       \
      VirtualDiskSparseVer2BackingInfo, VirtualDiskRawDiskMappingVer1BackingInfo,             \
      VirtualDiskRawDiskVer2BackingInfo, VirtualCdromAtapiBackingInfo,                        \
      VirtualFloppyDeviceBackingInfo, VirtualEthernetCardNetworkBackingInfo,                  \
      VirtualSerialPortURIBackingInfo, VirtualEthernetCardOpaqueNetworkBackingInfo,           \
      VirtualEthernetCardDistributedVirtualPortBackingInfo
