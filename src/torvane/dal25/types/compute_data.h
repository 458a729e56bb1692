// The data records of compute resources, clusters, resource pools, virtual applications,
// datacenters, storage pods and datastores. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/entity_data.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Declares value records and, next to each, the descriptor that ties its C++ fields to XML element
// names. Records that may be extended are passed through a Base... holder, while records without
// fields carry nothing but their type name. Array records wrap some of them as sequences for use
// inside a polymorphic value. The list macro at the end names the records and array records for
// the registry, so a new record needs a struct, a descriptor and a line in that list.
struct ComputeResourceSummary {
  std::int32_t TotalCpu = 0;
  // The memory totals are 64-bit while the CPU totals are 32-bit, which end at 2,147,483,647; keep
  // the widths when copying these values elsewhere.
  std::int64_t TotalMemory = 0;
  // Core and thread counts are 16-bit, so the largest value that fits is 32,767. Sums over several
  // summaries need a wider type.
  std::int16_t NumCpuCores = 0;
  std::int16_t NumCpuThreads = 0;
  std::int32_t EffectiveCpu = 0;
  std::int64_t EffectiveMemory = 0;
  std::int32_t NumHosts = 0;
  std::int32_t NumEffectiveHosts = 0;
  types::ManagedEntityStatus OverallStatus;
};
// None of these tags has omitempty, so each element is written even when its value is zero. The
// tag text is the wire name and must keep its spelling, with a lower-case first letter, whatever
// the C++ field is called.
PELDOR_RECORD(ComputeResourceSummary, "types", PELDOR_FIELD(TotalCpu, R"(xml:"totalCpu")"),
              PELDOR_FIELD(TotalMemory, R"(xml:"totalMemory")"),
              PELDOR_FIELD(NumCpuCores, R"(xml:"numCpuCores")"),
              PELDOR_FIELD(NumCpuThreads, R"(xml:"numCpuThreads")"),
              PELDOR_FIELD(EffectiveCpu, R"(xml:"effectiveCpu")"),
              PELDOR_FIELD(EffectiveMemory, R"(xml:"effectiveMemory")"),
              PELDOR_FIELD(NumHosts, R"(xml:"numHosts")"),
              PELDOR_FIELD(NumEffectiveHosts, R"(xml:"numEffectiveHosts")"),
              PELDOR_FIELD(OverallStatus, R"(xml:"overallStatus")"))

// A compute-resource summary or a record extending it, held by reference.
struct BaseComputeResourceSummary : base::reflect::Interface {};
// A holder keeps a reference to the record, so one field can carry this summary or an extending
// record without cutting off the added fields. It starts out holding nothing, so check for nil
// before use.
PELDOR_INTERFACE(BaseComputeResourceSummary, "types")

struct ComputeResourceConfigInfo {
  std::string VmSwapPlacement;
  std::string DefaultHardwareVersionKey;
};
// The two fields differ when empty: an empty VmSwapPlacement is still written as an element, an
// empty DefaultHardwareVersionKey is left out.
PELDOR_RECORD(ComputeResourceConfigInfo, "types",
              PELDOR_FIELD(VmSwapPlacement, R"(xml:"vmSwapPlacement")"),
              PELDOR_FIELD(DefaultHardwareVersionKey,
                           R"(xml:"defaultHardwareVersionKey,omitempty")"))

// A compute-resource configuration or a record extending it, held by reference.
struct BaseComputeResourceConfigInfo : base::reflect::Interface {};
PELDOR_INTERFACE(BaseComputeResourceConfigInfo, "types")

struct ClusterConfigInfoEx : ComputeResourceConfigInfo {};
// PELDOR_BASE names the parent in the descriptor, which is how the inherited fields and the link
// to the parent's family are described. The struct's C++ base and this entry have to agree; the
// record adds no fields of its own.
PELDOR_RECORD(ClusterConfigInfoEx, "types", PELDOR_BASE(ComputeResourceConfigInfo, ""))

struct ClusterConfigInfo {};
// An empty record has a name and no fields, so whatever detail a reply carries under this type has
// no place in it. It does not extend ComputeResourceConfigInfo, unlike ClusterConfigInfoEx, and so
// is no member of that family.
PELDOR_RECORD(ClusterConfigInfo, "types")

struct ClusterRecommendation {};
// The type must exist and be described even without fields, because ArrayOfClusterRecommendation
// below stores elements of it. The length of such an array still tells how many entries there
// were.
PELDOR_RECORD(ClusterRecommendation, "types")

struct ClusterQuorvRecommendation {};
PELDOR_RECORD(ClusterQuorvRecommendation, "types")

struct ClusterComputeResourceHCIConfigInfo {};
PELDOR_RECORD(ClusterComputeResourceHCIConfigInfo, "types")

struct ClusterQuorvMigration {};
PELDOR_RECORD(ClusterQuorvMigration, "types")

struct ClusterActionHistory {};
PELDOR_RECORD(ClusterActionHistory, "types")

struct ClusterQuorvFaults {};
PELDOR_RECORD(ClusterQuorvFaults, "types")

struct ResourcePoolRuntimeInfo {};
// This record stands alone: it has no base entry and is not reached through a Base... holder
// declared here.
PELDOR_RECORD(ResourcePoolRuntimeInfo, "types")

struct VAppConfigInfo {};
PELDOR_RECORD(VAppConfigInfo, "types")

struct VirtualAppLinkInfo {};
PELDOR_RECORD(VirtualAppLinkInfo, "types")

struct DatacenterConfigInfo {};
PELDOR_RECORD(DatacenterConfigInfo, "types")

struct StoragePodSummary {};
PELDOR_RECORD(StoragePodSummary, "types")

struct PodStorageQuorvEntry {};
PELDOR_RECORD(PodStorageQuorvEntry, "types")

struct DatastoreCapability {};
PELDOR_RECORD(DatastoreCapability, "types")

struct StorageIORMInfo {};
PELDOR_RECORD(StorageIORMInfo, "types")

struct ResourcePoolSummary {
  std::string Name;
};
// The name is the one field, and without omitempty it is written even when empty.
PELDOR_RECORD(ResourcePoolSummary, "types", PELDOR_FIELD(Name, R"(xml:"name")"))

// A resource-pool summary or a record extending it, held by reference.
struct BaseResourcePoolSummary : base::reflect::Interface {};
PELDOR_INTERFACE(BaseResourcePoolSummary, "types")

struct DatastoreInfo {
  std::string Name;
  std::string Url;
  std::int64_t FreeSpace = 0;
  std::int64_t MaxFileSize = 0;
};
// Both sizes are 64-bit and default to 0. The record has no way to mark a size as unknown, so a 0
// may equally mean that nothing was filled in.
PELDOR_RECORD(DatastoreInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Url, R"(xml:"url")"), PELDOR_FIELD(FreeSpace, R"(xml:"freeSpace")"),
              PELDOR_FIELD(MaxFileSize, R"(xml:"maxFileSize")"))

// Datastore information or a record extending it, held by reference.
struct BaseDatastoreInfo : base::reflect::Interface {};
PELDOR_INTERFACE(BaseDatastoreInfo, "types")

struct DatastoreSummary {
  // The optional separates no reference from a reference with empty text; when it is unset,
  // omitempty leaves the element out.
  std::optional<types::ManagedObjectReference> Datastore;
  std::string Name;
  std::string Url;
  std::int64_t Capacity = 0;
  // This field and DatastoreInfo::FreeSpace are separate values in separate records; nothing here
  // keeps them equal.
  std::int64_t FreeSpace = 0;
  // A plain bool that starts as false, so a summary that was never filled in reads as not
  // accessible.
  bool Accessible = false;
  std::string Type;
};
PELDOR_RECORD(DatastoreSummary, "types", PELDOR_FIELD(Datastore, R"(xml:"datastore,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Url, R"(xml:"url")"),
              PELDOR_FIELD(Capacity, R"(xml:"capacity")"),
              PELDOR_FIELD(FreeSpace, R"(xml:"freeSpace")"),
              PELDOR_FIELD(Accessible, R"(xml:"accessible")"), PELDOR_FIELD(Type, R"(xml:"type")"))

// How a host mounts a datastore; AccessMode ("readWrite", "readOnly") is always written.
struct HostMountInfo {
  std::string Path;
  std::string AccessMode;
  // Optional bools have three states: unset, false and true. Test has_value before reading, since
  // treating unset as false would turn a missing answer into a definite one.
  std::optional<bool> Mounted;
  std::optional<bool> Accessible;
  // Plain text where empty means no reason is present, because omitempty drops the element in that
  // case.
  std::string InaccessibleReason;
};
PELDOR_RECORD(HostMountInfo, "types", PELDOR_FIELD(Path, R"(xml:"path,omitempty")"),
              PELDOR_FIELD(AccessMode, R"(xml:"accessMode")"),
              PELDOR_FIELD(Mounted, R"(xml:"mounted,omitempty")"),
              PELDOR_FIELD(Accessible, R"(xml:"accessible,omitempty")"),
              PELDOR_FIELD(InaccessibleReason, R"(xml:"inaccessibleReason,omitempty")"))

struct DatastoreHostMount {
  // The reference is held directly, not in an optional as in DatastoreSummary, so a mount entry is
  // expected to have a key and the element is written in any case.
  types::ManagedObjectReference Key;
  // The nested record is part of the value and is copied with it. Its own tags still apply inside
  // mountInfo, so a default one writes accessMode and leaves out the four omitempty fields.
  types::HostMountInfo MountInfo{};
};
PELDOR_RECORD(DatastoreHostMount, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(MountInfo, R"(xml:"mountInfo")"))

PELDOR_DAL25_ARRAY_OF(ClusterRecommendation, types::ClusterRecommendation,
                      R"(xml:"ClusterRecommendation,omitempty")")
PELDOR_DAL25_ARRAY_OF(ClusterQuorvRecommendation, types::ClusterQuorvRecommendation,
                      R"(xml:"ClusterQuorvRecommendation,omitempty")")
PELDOR_DAL25_ARRAY_OF(ClusterQuorvMigration, types::ClusterQuorvMigration,
                      R"(xml:"ClusterQuorvMigration,omitempty")")
PELDOR_DAL25_ARRAY_OF(ClusterActionHistory, types::ClusterActionHistory,
                      R"(xml:"ClusterActionHistory,omitempty")")
PELDOR_DAL25_ARRAY_OF(ClusterQuorvFaults, types::ClusterQuorvFaults,
                      R"(xml:"ClusterQuorvFaults,omitempty")")
PELDOR_DAL25_ARRAY_OF(VirtualAppLinkInfo, types::VirtualAppLinkInfo,
                      R"(xml:"VirtualAppLinkInfo,omitempty")")
PELDOR_DAL25_ARRAY_OF(DatastoreHostMount, types::DatastoreHostMount,
                      R"(xml:"DatastoreHostMount,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_COMPUTE_DATA_RECORDS(X)                              \
  X(::peldor::torvane::dal25::types::ComputeResourceSummary)              \
  X(::peldor::torvane::dal25::types::ComputeResourceConfigInfo)           \
  X(::peldor::torvane::dal25::types::ClusterConfigInfoEx)                 \
  X(::peldor::torvane::dal25::types::ClusterConfigInfo)                   \
  X(::peldor::torvane::dal25::types::ClusterRecommendation)               \
  X(::peldor::torvane::dal25::types::ClusterQuorvRecommendation)          \
  X(::peldor::torvane::dal25::types::ClusterComputeResourceHCIConfigInfo) \
  X(::peldor::torvane::dal25::types::ClusterQuorvMigration)               \
  X(::peldor::torvane::dal25::types::ClusterActionHistory)                \
  X(::peldor::torvane::dal25::types::ClusterQuorvFaults)                  \
  X(::peldor::torvane::dal25::types::ResourcePoolRuntimeInfo)             \
  X(::peldor::torvane::dal25::types::VAppConfigInfo)                      \
  X(::peldor::torvane::dal25::types::VirtualAppLinkInfo)                  \
  X(::peldor::torvane::dal25::types::DatacenterConfigInfo)                \
  X(::peldor::torvane::dal25::types::StoragePodSummary)                   \
  X(::peldor::torvane::dal25::types::PodStorageQuorvEntry)                \
  X(::peldor::torvane::dal25::types::DatastoreCapability)                 \
  X(::peldor::torvane::dal25::types::StorageIORMInfo)                     \
  X(::peldor::torvane::dal25::types::ResourcePoolSummary)                 \
  X(::peldor::torvane::dal25::types::DatastoreInfo)                       \
  X(::peldor::torvane::dal25::types::DatastoreSummary)                    \
  X(::peldor::torvane::dal25::types::HostMountInfo)                       \
  X(::peldor::torvane::dal25::types::DatastoreHostMount)                  \
  X(::peldor::torvane::dal25::types::ArrayOfClusterRecommendation)        \
  X(::peldor::torvane::dal25::types::ArrayOfClusterQuorvRecommendation)   \
  X(::peldor::torvane::dal25::types::ArrayOfClusterQuorvMigration)        \
  X(::peldor::torvane::dal25::types::ArrayOfClusterActionHistory)         \
  X(::peldor::torvane::dal25::types::ArrayOfClusterQuorvFaults)           \
  X(::peldor::torvane::dal25::types::ArrayOfVirtualAppLinkInfo)           \
  X(::peldor::torvane::dal25::types::ArrayOfDatastoreHostMount)
// Expands the list once, giving each named record its extern declaration. The expansion stands
// outside the namespace, which is why the entries are fully qualified. The Base... holders are
// absent from the list because they are interfaces and not records.
PELDOR_DAL25_COMPUTE_DATA_RECORDS(PELDOR_DAL25_EXTERN)
