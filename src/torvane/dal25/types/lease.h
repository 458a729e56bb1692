// The records of a TRELV file-copy lease: its information once ready (one address per file to
// move, the hosts per datastore), its manifest entries, and the file items of an appliance
// import or export. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// "initializing", "ready", "done" or "error".
struct HttpTrelvLeaseState : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
// Registered as an enum, so it has no entry in the record list below. The value is text, so a
// state outside the four known words is possible in principle; waiting code should have a branch
// for it.
PELDOR_ENUM(HttpTrelvLeaseState, "types")

// The address of one file of the lease; the URL's host may be "*" (the client's own server).
struct HttpTrelvLeaseDeviceUrl {
  std::string Key;
  std::string ImportKey;
  // When the host is "*", put in the host of the server the client is connected to before opening
  // the address; the text cannot be used as it stands.
  std::string Url;
  std::string SslThumbprint;
  // Unset means that the server did not say. Testing the optional itself succeeds for a stored
  // false, so compare its value.
  std::optional<bool> Disk;
  std::string TargetId;
  std::string DatastoreKey;
  // 0 also stands for a size that was not given; do not divide by it for a progress figure.
  std::int64_t FileSize = 0;
};
PELDOR_RECORD(HttpTrelvLeaseDeviceUrl, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(ImportKey, R"(xml:"importKey")"), PELDOR_FIELD(Url, R"(xml:"url")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint")"),
              PELDOR_FIELD(Disk, R"(xml:"disk,omitempty")"),
              PELDOR_FIELD(TargetId, R"(xml:"targetId,omitempty")"),
              PELDOR_FIELD(DatastoreKey, R"(xml:"datastoreKey,omitempty")"),
              PELDOR_FIELD(FileSize, R"(xml:"fileSize,omitempty")"))

struct HttpTrelvLeaseHostInfo {
  std::string Url;
  std::string SslThumbprint;
};
PELDOR_RECORD(HttpTrelvLeaseHostInfo, "types", PELDOR_FIELD(Url, R"(xml:"url")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint")"))

struct HttpTrelvLeaseDatastoreLeaseInfo {
  // The device addresses carry a DatastoreKey too, but there it may be empty, so a search of
  // HostMap by that key has to cope with finding nothing.
  std::string DatastoreKey;
  std::vector<types::HttpTrelvLeaseHostInfo> Hosts;
};
PELDOR_RECORD(HttpTrelvLeaseDatastoreLeaseInfo, "types",
              PELDOR_FIELD(DatastoreKey, R"(xml:"datastoreKey")"),
              PELDOR_FIELD(Hosts, R"(xml:"hosts")"))

// A ready lease's information ("info"). TotalDiskCapacityInKB is in kibibytes.
struct HttpTrelvLeaseInfo {
  types::ManagedObjectReference Lease;
  std::optional<types::ManagedObjectReference> Entity;
  std::vector<types::HttpTrelvLeaseDeviceUrl> DeviceUrl;
  // Multiply by 1024 before comparing with sizes in bytes: 41943040 here is 42949672960 bytes (40
  // GiB). The result needs 64 bits.
  std::int64_t TotalDiskCapacityInKB = 0;
  std::int32_t LeaseTimeout = 0;
  // May be empty; code that prefers a host from this map needs the plain device address to fall
  // back on.
  std::vector<types::HttpTrelvLeaseDatastoreLeaseInfo> HostMap;
};
PELDOR_RECORD(HttpTrelvLeaseInfo, "types", PELDOR_FIELD(Lease, R"(xml:"lease")"),
              PELDOR_FIELD(Entity, R"(xml:"entity,omitempty")"),
              PELDOR_FIELD(DeviceUrl, R"(xml:"deviceUrl,omitempty")"),
              PELDOR_FIELD(TotalDiskCapacityInKB, R"(xml:"totalDiskCapacityInKB")"),
              PELDOR_FIELD(LeaseTimeout, R"(xml:"leaseTimeout")"),
              PELDOR_FIELD(HostMap, R"(xml:"hostMap,omitempty")"))

struct HttpTrelvLeaseManifestEntry {
  std::string Key;
  // Sent even when empty, whereas Checksum and ChecksumType are dropped when empty. Set those two
  // together, since a checksum without its type cannot be verified.
  std::string Sha1;
  std::string Checksum;
  std::string ChecksumType;
  std::int64_t Size = 0;
  // A plain bool that is sent in both cases, unlike the optional Disk of HttpTrelvLeaseDeviceUrl,
  // so copying from there needs a choice for the unset case.
  bool Disk = false;
  std::int64_t Capacity = 0;
  std::int64_t PopulatedSize = 0;
};
PELDOR_RECORD(HttpTrelvLeaseManifestEntry, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Sha1, R"(xml:"sha1")"),
              PELDOR_FIELD(Checksum, R"(xml:"checksum,omitempty")"),
              PELDOR_FIELD(ChecksumType, R"(xml:"checksumType,omitempty")"),
              PELDOR_FIELD(Size, R"(xml:"size")"), PELDOR_FIELD(Disk, R"(xml:"disk")"),
              PELDOR_FIELD(Capacity, R"(xml:"capacity,omitempty")"),
              PELDOR_FIELD(PopulatedSize, R"(xml:"populatedSize,omitempty")"))

// One file of an appliance to move; Size is in bytes.
struct OvfFileItem {
  std::string DeviceId;
  std::string Path;
  std::string CompressionMethod;
  std::int64_t ChunkSize = 0;
  // Dropped at 0, so an empty file and one of unknown size look alike here. OvfFile sends its Size
  // even at 0.
  std::int64_t Size = 0;
  std::int32_t CimType = 0;
  bool Create = false;
};
PELDOR_RECORD(OvfFileItem, "types", PELDOR_FIELD(DeviceId, R"(xml:"deviceId")"),
              PELDOR_FIELD(Path, R"(xml:"path")"),
              PELDOR_FIELD(CompressionMethod, R"(xml:"compressionMethod,omitempty")"),
              PELDOR_FIELD(ChunkSize, R"(xml:"chunkSize,omitempty")"),
              PELDOR_FIELD(Size, R"(xml:"size,omitempty")"),
              PELDOR_FIELD(CimType, R"(xml:"cimType")"), PELDOR_FIELD(Create, R"(xml:"create")"))

struct OvfFile {
  std::string DeviceId;
  std::string Path;
  std::string CompressionMethod;
  std::int64_t ChunkSize = 0;
  std::int64_t Size = 0;
  // Capacity and PopulatedSize are left out at 0, which lets files that are not disks go without
  // them.
  std::int64_t Capacity = 0;
  std::int64_t PopulatedSize = 0;
};
PELDOR_RECORD(OvfFile, "types", PELDOR_FIELD(DeviceId, R"(xml:"deviceId")"),
              PELDOR_FIELD(Path, R"(xml:"path")"),
              PELDOR_FIELD(CompressionMethod, R"(xml:"compressionMethod,omitempty")"),
              PELDOR_FIELD(ChunkSize, R"(xml:"chunkSize,omitempty")"),
              PELDOR_FIELD(Size, R"(xml:"size")"),
              PELDOR_FIELD(Capacity, R"(xml:"capacity,omitempty")"),
              PELDOR_FIELD(PopulatedSize, R"(xml:"populatedSize,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_LEASE_RECORDS(X)                                  \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseDeviceUrl)          \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseHostInfo)           \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseDatastoreLeaseInfo) \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseInfo)               \
  X(::peldor::torvane::dal25::types::HttpTrelvLeaseManifestEntry)      \
  X(::peldor::torvane::dal25::types::OvfFileItem)                      \
  X(::peldor::torvane::dal25::types::OvfFile)
// Applies PELDOR_DAL25_EXTERN to the records listed above; a record added to this header belongs
// in that list as well.
PELDOR_DAL25_LEASE_RECORDS(PELDOR_DAL25_EXTERN)
