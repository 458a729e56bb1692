// The records of a host's storage side: disk partitions (their layout and their specification),
// SCSI disks, KELFS volumes and datastore creation, NAS volumes, and the DURV configuration and
// object deletion results. KELFS datastore specifications are held through
// BaseKelfsDatastoreSpec. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Holds a host's storage and DURV settings as plain structs with no methods of their own. A
// PELDOR_RECORD after each record struct ties its members to XML element names, and code that
// reads or writes the XML works from those descriptors. Small records nest inside larger ones by
// value, so a type has to stand above the records that embed it. A tag with omitempty leaves out
// an empty string, a zero, an unset optional or an empty list; a tag without it sends the member
// whatever its value. The list macro at the end passes the records to the registry, so a new
// record needs an entry there too.
struct HostDiskDimensionsChs {
  std::int64_t Cylinder = 0;
  std::int32_t Head = 0;
  std::int32_t Sector = 0;
};
// The first argument of PELDOR_FIELD is the C++ member and the tag holds the wire name. Renaming a
// member therefore means changing the struct and this list together, while the quoted name stays
// as the server spells it. None of the three has omitempty, so zeros are sent.
PELDOR_RECORD(HostDiskDimensionsChs, "types", PELDOR_FIELD(Cylinder, R"(xml:"cylinder")"),
              PELDOR_FIELD(Head, R"(xml:"head")"), PELDOR_FIELD(Sector, R"(xml:"sector")"))

struct HostDiskDimensionsLba {
  // A size or position counted in blocks. Since Block is 64-bit, BlockSize * Block is computed in
  // 64 bits: 512 * 4294967296 gives 2199023255552 bytes (2 TiB). Narrowing Block to 32 bits before
  // multiplying would lose that.
  std::int32_t BlockSize = 0;
  std::int64_t Block = 0;
};
PELDOR_RECORD(HostDiskDimensionsLba, "types", PELDOR_FIELD(BlockSize, R"(xml:"blockSize")"),
              PELDOR_FIELD(Block, R"(xml:"block")"))

struct HostDiskPartitionAttributes {
  // Sent even when 0, unlike the Partition of HostDiskPartitionBlockRange, which is dropped at 0.
  std::int32_t Partition = 0;
  // Sector numbers are 64-bit because 32 signed bits end at 2147483647, which with 512-byte
  // sectors is just under 1 TiB.
  std::int64_t StartSector = 0;
  std::int64_t EndSector = 0;
  std::string Type;
  std::string Guid;
  bool Logical = false;
  // One byte, so 0 to 255. In C++ this is a character type: streaming it prints a character, so
  // convert it to int before logging it.
  std::uint8_t Attributes = 0;
  // Left out of the XML at 0, so a zero alignment cannot be told apart from one that was not
  // given.
  std::int64_t PartitionAlignment = 0;
};
PELDOR_RECORD(HostDiskPartitionAttributes, "types", PELDOR_FIELD(Partition, R"(xml:"partition")"),
              PELDOR_FIELD(StartSector, R"(xml:"startSector")"),
              PELDOR_FIELD(EndSector, R"(xml:"endSector")"), PELDOR_FIELD(Type, R"(xml:"type")"),
              PELDOR_FIELD(Guid, R"(xml:"guid,omitempty")"),
              PELDOR_FIELD(Logical, R"(xml:"logical")"),
              PELDOR_FIELD(Attributes, R"(xml:"attributes")"),
              PELDOR_FIELD(PartitionAlignment, R"(xml:"partitionAlignment,omitempty")"))

// How a disk is to be partitioned: the format ("gpt", "mbr"), its geometry and the partitions.
struct HostDiskPartitionSpec {
  // An empty format is not sent. Nothing in the record checks that the format fits the entries in
  // Partition, so the caller has to keep the two consistent.
  std::string PartitionFormat;
  // Unset means that no geometry is sent at all. Setting it to a default value is different: it
  // sends a chs element with three zeros.
  std::optional<types::HostDiskDimensionsChs> Chs;
  std::int64_t TotalSectors = 0;
  std::vector<types::HostDiskPartitionAttributes> Partition;
};
// All four members have omitempty, so a default-constructed spec produces no child elements.
PELDOR_RECORD(HostDiskPartitionSpec, "types",
              PELDOR_FIELD(PartitionFormat, R"(xml:"partitionFormat,omitempty")"),
              PELDOR_FIELD(Chs, R"(xml:"chs,omitempty")"),
              PELDOR_FIELD(TotalSectors, R"(xml:"totalSectors,omitempty")"),
              PELDOR_FIELD(Partition, R"(xml:"partition,omitempty")"))

struct HostDiskPartitionBlockRange {
  // On reading, 0 may simply mean that the element was absent, because writing drops a zero here.
  std::int32_t Partition = 0;
  std::string Type;
  // Each end carries its own BlockSize, so convert both to bytes before comparing them: block 2048
  // of 512 bytes and block 256 of 4096 bytes are both at 1048576.
  types::HostDiskDimensionsLba Start;
  types::HostDiskDimensionsLba End;
};
PELDOR_RECORD(HostDiskPartitionBlockRange, "types",
              PELDOR_FIELD(Partition, R"(xml:"partition,omitempty")"),
              PELDOR_FIELD(Type, R"(xml:"type")"), PELDOR_FIELD(Start, R"(xml:"start")"),
              PELDOR_FIELD(End, R"(xml:"end")"))

// A disk's partitions as block ranges.
struct HostDiskPartitionLayout {
  // May be unset, so check it before using it as the size of the disk.
  std::optional<types::HostDiskDimensionsLba> Total;
  std::vector<types::HostDiskPartitionBlockRange> Partition;
};
PELDOR_RECORD(HostDiskPartitionLayout, "types", PELDOR_FIELD(Total, R"(xml:"total,omitempty")"),
              PELDOR_FIELD(Partition, R"(xml:"partition")"))

struct HostDiskPartitionInfo {
  std::string DeviceName;
  // The same disk described twice: Spec counts in sectors and holds the partition attributes,
  // Layout holds block ranges. Nothing here keeps the two in step, so code that edits one must not
  // expect the other to follow.
  types::HostDiskPartitionSpec Spec;
  types::HostDiskPartitionLayout Layout;
};
PELDOR_RECORD(HostDiskPartitionInfo, "types", PELDOR_FIELD(DeviceName, R"(xml:"deviceName")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"), PELDOR_FIELD(Layout, R"(xml:"layout")"))

struct HostScsiDisk {
  std::string DeviceName;
  std::string DeviceType;
  // May be empty, as may CanonicalName and DisplayName; their tags allow the element to be
  // missing. DeviceName, Uuid and DevicePath have no omitempty, which makes them the better choice
  // for identifying a disk.
  std::string Key;
  std::string Uuid;
  std::string CanonicalName;
  std::string DisplayName;
  std::string DevicePath;
  // A block size and a block count rather than bytes; multiply the two to get the capacity in
  // bytes.
  types::HostDiskDimensionsLba Capacity;
  // Three states: unset, false and true. A bare test such as if (disk.Ssd) asks whether a value is
  // present and so succeeds for a stored false; use value_or(false) or compare with true. The same
  // goes for LocalDisk.
  std::optional<bool> Ssd;
  std::optional<bool> LocalDisk;
};
PELDOR_RECORD(HostScsiDisk, "types", PELDOR_FIELD(DeviceName, R"(xml:"deviceName")"),
              PELDOR_FIELD(DeviceType, R"(xml:"deviceType")"),
              PELDOR_FIELD(Key, R"(xml:"key,omitempty")"), PELDOR_FIELD(Uuid, R"(xml:"uuid")"),
              PELDOR_FIELD(CanonicalName, R"(xml:"canonicalName,omitempty")"),
              PELDOR_FIELD(DisplayName, R"(xml:"displayName,omitempty")"),
              PELDOR_FIELD(DevicePath, R"(xml:"devicePath")"),
              PELDOR_FIELD(Capacity, R"(xml:"capacity")"),
              PELDOR_FIELD(Ssd, R"(xml:"ssd,omitempty")"),
              PELDOR_FIELD(LocalDisk, R"(xml:"localDisk,omitempty")"))

struct HostUnresolvedKelfsVolume {
  std::string KelfsLabel;
  std::string KelfsUuid;
  // A count of blocks with no block size beside it, so this record alone does not give a size in
  // bytes.
  std::int32_t TotalBlocks = 0;
};
// The record has no extent paths, so it is not enough by itself to fill a
// HostUnresolvedKelfsResignatureSpec, which names volumes by those paths.
PELDOR_RECORD(HostUnresolvedKelfsVolume, "types", PELDOR_FIELD(KelfsLabel, R"(xml:"kelfsLabel")"),
              PELDOR_FIELD(KelfsUuid, R"(xml:"kelfsUuid")"),
              PELDOR_FIELD(TotalBlocks, R"(xml:"totalBlocks")"))

// The unresolved volumes to give new signatures, by the device paths of their extents.
struct HostUnresolvedKelfsResignatureSpec {
  std::vector<std::string> ExtentDevicePath;
};
PELDOR_RECORD(HostUnresolvedKelfsResignatureSpec, "types",
              PELDOR_FIELD(ExtentDevicePath, R"(xml:"extentDevicePath")"))

struct HostNasVolumeSpec {
  // Sent even when RemoteHostNames is filled, and even when empty, so set it in both cases.
  std::string RemoteHost;
  std::string RemotePath;
  std::string LocalPath;
  std::string AccessMode;
  std::string Type;
  std::string UserName;
  // Held and sent as given, like the password of HostConnectSpec, so keep requests with this
  // record out of the logs. An empty password is left out of the request.
  std::string Password;
  std::vector<std::string> RemoteHostNames;
  std::string SecurityType;
};
// The first four members are sent even when empty, so the caller has to fill them. The other five
// are dropped when empty, which lets a mount without credentials leave no trace of those fields.
PELDOR_RECORD(HostNasVolumeSpec, "types", PELDOR_FIELD(RemoteHost, R"(xml:"remoteHost")"),
              PELDOR_FIELD(RemotePath, R"(xml:"remotePath")"),
              PELDOR_FIELD(LocalPath, R"(xml:"localPath")"),
              PELDOR_FIELD(AccessMode, R"(xml:"accessMode")"),
              PELDOR_FIELD(Type, R"(xml:"type,omitempty")"),
              PELDOR_FIELD(UserName, R"(xml:"userName,omitempty")"),
              PELDOR_FIELD(Password, R"(xml:"password,omitempty")"),
              PELDOR_FIELD(RemoteHostNames, R"(xml:"remoteHostNames,omitempty")"),
              PELDOR_FIELD(SecurityType, R"(xml:"securityType,omitempty")"))

struct HostScsiDiskPartition {
  // Names a partition by its disk and its number on that disk. Partition 0 is sent as 0, not left
  // out, so a forgotten number reaches the server as a real value.
  std::string DiskName;
  std::int32_t Partition = 0;
};
PELDOR_RECORD(HostScsiDiskPartition, "types", PELDOR_FIELD(DiskName, R"(xml:"diskName")"),
              PELDOR_FIELD(Partition, R"(xml:"partition")"))

struct HostKelfsSpec {
  types::HostScsiDiskPartition Extent;
  // 0 is not sent, so it works as "not specified".
  std::int32_t BlockSizeMb = 0;
  // Has no omitempty: if the caller does not set it, version 0 is sent.
  std::int32_t MajorVersion = 0;
  std::string VolumeName;
};
PELDOR_RECORD(HostKelfsSpec, "types", PELDOR_FIELD(Extent, R"(xml:"extent")"),
              PELDOR_FIELD(BlockSizeMb, R"(xml:"blockSizeMb,omitempty")"),
              PELDOR_FIELD(MajorVersion, R"(xml:"majorVersion")"),
              PELDOR_FIELD(VolumeName, R"(xml:"volumeName")"))

// A KELFS datastore specification, held through BaseKelfsDatastoreSpec.
struct KelfsDatastoreSpec {
  std::string DiskUuid;
};
PELDOR_RECORD(KelfsDatastoreSpec, "types", PELDOR_FIELD(DiskUuid, R"(xml:"diskUuid")"))

struct BaseKelfsDatastoreSpec : base::reflect::Interface {};
// The records do not derive from this type. It is a separate holder, which lets one field carry
// either a KelfsDatastoreSpec or a KelfsDatastoreCreateSpec without cutting off the members of the
// derived one.
PELDOR_INTERFACE(BaseKelfsDatastoreSpec, "types")

struct KelfsDatastoreCreateSpec : KelfsDatastoreSpec {
  types::HostDiskPartitionSpec Partition;
  types::HostKelfsSpec Kelfs;
  // Further extents, apart from the single one inside Kelfs, which is sent in any case. Empty
  // means that no extent element is written at this level.
  std::vector<types::HostScsiDiskPartition> Extent;
};
// PELDOR_BASE brings DiskUuid from the base into this descriptor. Without it the C++ member would
// still exist but would be missing from the XML.
PELDOR_RECORD(KelfsDatastoreCreateSpec, "types", PELDOR_BASE(KelfsDatastoreSpec, ""),
              PELDOR_FIELD(Partition, R"(xml:"partition")"), PELDOR_FIELD(Kelfs, R"(xml:"kelfs")"),
              PELDOR_FIELD(Extent, R"(xml:"extent,omitempty")"))

// A way to make a datastore on a disk, as the server proposes it.
struct KelfsDatastoreOption {
  BaseKelfsDatastoreSpec Spec;
};
// The typeattr flag records the concrete type beside the element. A reader needs it to rebuild a
// KelfsDatastoreCreateSpec rather than only the base record. There is no omitempty, so the holder
// is expected to be filled.
PELDOR_RECORD(KelfsDatastoreOption, "types", PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"))

struct HostDurvInternalSystemDeleteDurvObjectsResult {
  std::string Uuid;
  // Decide by this flag and not by whether FailureReason is empty: the messages may be missing,
  // while the flag is written in both cases.
  bool Success = false;
  std::vector<types::LocalizableMessage> FailureReason;
};
PELDOR_RECORD(HostDurvInternalSystemDeleteDurvObjectsResult, "types",
              PELDOR_FIELD(Uuid, R"(xml:"uuid")"), PELDOR_FIELD(Success, R"(xml:"success")"),
              PELDOR_FIELD(FailureReason, R"(xml:"failureReason,omitempty")"))

struct DurvHostIpConfig {
  std::string UpstreamIpAddress;
  std::string DownstreamIpAddress;
};
// Neither address has omitempty, so an empty one is still sent as an empty element. To send no
// addresses, leave the enclosing IpConfig unset.
PELDOR_RECORD(DurvHostIpConfig, "types",
              PELDOR_FIELD(UpstreamIpAddress, R"(xml:"upstreamIpAddress")"),
              PELDOR_FIELD(DownstreamIpAddress, R"(xml:"downstreamIpAddress")"))

// One virtual NIC the DURV traffic uses: its device name and, optionally, its addresses.
struct DurvHostConfigInfoNetworkInfoPortConfig {
  std::optional<types::DurvHostIpConfig> IpConfig;
  std::string Device;
};
PELDOR_RECORD(DurvHostConfigInfoNetworkInfoPortConfig, "types",
              PELDOR_FIELD(IpConfig, R"(xml:"ipConfig,omitempty")"),
              PELDOR_FIELD(Device, R"(xml:"device")"))

struct DurvHostConfigInfoNetworkInfo {
  // With no ports an enclosing NetworkInfo that is set still yields its own empty element; leaving
  // NetworkInfo unset yields nothing.
  std::vector<types::DurvHostConfigInfoNetworkInfoPortConfig> Port;
};
PELDOR_RECORD(DurvHostConfigInfoNetworkInfo, "types", PELDOR_FIELD(Port, R"(xml:"port,omitempty")"))

struct DurvHostConfigInfoClusterInfo {
  std::string Uuid;
  std::string NodeUuid;
};
PELDOR_RECORD(DurvHostConfigInfoClusterInfo, "types", PELDOR_FIELD(Uuid, R"(xml:"uuid,omitempty")"),
              PELDOR_FIELD(NodeUuid, R"(xml:"nodeUuid,omitempty")"))

struct DurvHostConfigInfoStorageInfo {
  // Unset leaves the setting out of the request, while false is sent explicitly. Do not fold the
  // two together when copying a configuration.
  std::optional<bool> AutoClaimStorage;
  std::optional<bool> ChecksumEnabled;
};
PELDOR_RECORD(DurvHostConfigInfoStorageInfo, "types",
              PELDOR_FIELD(AutoClaimStorage, R"(xml:"autoClaimStorage,omitempty")"),
              PELDOR_FIELD(ChecksumEnabled, R"(xml:"checksumEnabled,omitempty")"))

struct DurvHostFaultDomainInfo {
  // Sent even when empty, so a set FaultDomainInfo with an empty Name differs from an unset one.
  std::string Name;
};
PELDOR_RECORD(DurvHostFaultDomainInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"))

// A host's DURV configuration; every part is optional.
struct DurvHostConfigInfo {
  // Testing the optional itself tells whether the setting was given, not whether DURV is on.
  std::optional<bool> Enabled;
  std::optional<types::ManagedObjectReference> HostSystem;
  std::optional<types::DurvHostConfigInfoClusterInfo> ClusterInfo;
  std::optional<types::DurvHostConfigInfoStorageInfo> StorageInfo;
  // Two levels can be missing: check NetworkInfo before reading Port, then IpConfig in each port
  // before reading its addresses.
  std::optional<types::DurvHostConfigInfoNetworkInfo> NetworkInfo;
  std::optional<types::DurvHostFaultDomainInfo> FaultDomainInfo;
};
PELDOR_RECORD(DurvHostConfigInfo, "types", PELDOR_FIELD(Enabled, R"(xml:"enabled,omitempty")"),
              PELDOR_FIELD(HostSystem, R"(xml:"hostSystem,omitempty")"),
              PELDOR_FIELD(ClusterInfo, R"(xml:"clusterInfo,omitempty")"),
              PELDOR_FIELD(StorageInfo, R"(xml:"storageInfo,omitempty")"),
              PELDOR_FIELD(NetworkInfo, R"(xml:"networkInfo,omitempty")"),
              PELDOR_FIELD(FaultDomainInfo, R"(xml:"faultDomainInfo,omitempty")"))

// The value of the property "config.networkInfo.port" of a DURV system.
PELDOR_DAL25_ARRAY_OF(DurvHostConfigInfoNetworkInfoPortConfig,
                      types::DurvHostConfigInfoNetworkInfoPortConfig,
                      R"(xml:"DurvHostConfigInfoNetworkInfoPortConfig,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_HOST_STORAGE_RECORDS(X)                                        \
  X(::peldor::torvane::dal25::types::HostDiskDimensionsChs)                         \
  X(::peldor::torvane::dal25::types::HostDiskDimensionsLba)                         \
  X(::peldor::torvane::dal25::types::HostDiskPartitionAttributes)                   \
  X(::peldor::torvane::dal25::types::HostDiskPartitionSpec)                         \
  X(::peldor::torvane::dal25::types::HostDiskPartitionBlockRange)                   \
  X(::peldor::torvane::dal25::types::HostDiskPartitionLayout)                       \
  X(::peldor::torvane::dal25::types::HostDiskPartitionInfo)                         \
  X(::peldor::torvane::dal25::types::HostScsiDisk)                                  \
  X(::peldor::torvane::dal25::types::HostUnresolvedKelfsVolume)                     \
  X(::peldor::torvane::dal25::types::HostUnresolvedKelfsResignatureSpec)            \
  X(::peldor::torvane::dal25::types::HostNasVolumeSpec)                             \
  X(::peldor::torvane::dal25::types::HostScsiDiskPartition)                         \
  X(::peldor::torvane::dal25::types::HostKelfsSpec)                                 \
  X(::peldor::torvane::dal25::types::KelfsDatastoreSpec)                            \
  X(::peldor::torvane::dal25::types::KelfsDatastoreCreateSpec)                      \
  X(::peldor::torvane::dal25::types::KelfsDatastoreOption)                          \
  X(::peldor::torvane::dal25::types::HostDurvInternalSystemDeleteDurvObjectsResult) \
  X(::peldor::torvane::dal25::types::DurvHostIpConfig)                              \
  X(::peldor::torvane::dal25::types::DurvHostConfigInfoNetworkInfoPortConfig)       \
  X(::peldor::torvane::dal25::types::DurvHostConfigInfoNetworkInfo)                 \
  X(::peldor::torvane::dal25::types::DurvHostConfigInfoClusterInfo)                 \
  X(::peldor::torvane::dal25::types::DurvHostConfigInfoStorageInfo)                 \
  X(::peldor::torvane::dal25::types::DurvHostFaultDomainInfo)                       \
  X(::peldor::torvane::dal25::types::DurvHostConfigInfo)                            \
  X(::peldor::torvane::dal25::types::ArrayOfDurvHostConfigInfoNetworkInfoPortConfig)
// Applies PELDOR_DAL25_EXTERN to each listed record. The call stands outside the namespace, which
// is why the entries are written with full names. The last entry is the array record that
// PELDOR_DAL25_ARRAY_OF defines above. BaseKelfsDatastoreSpec is absent because it is an interface
// and not a record.
PELDOR_DAL25_HOST_STORAGE_RECORDS(PELDOR_DAL25_EXTERN)
