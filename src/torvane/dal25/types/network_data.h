// The data records of networks, opaque networks, distributed switches and their port groups.
// Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Also the base of OpaqueNetworkSummary, so a field added here becomes part of that record too.
struct NetworkSummary {
  // May be nullopt, so test it before using the reference.
  std::optional<types::ManagedObjectReference> Network;
  std::string Name;
  bool Accessible = false;
  std::string IpPoolName;
  // Optional so that an id of 0 can be told from an absent one. IpPoolName has no such
  // distinction: empty and absent look the same.
  std::optional<std::int32_t> IpPoolId;
};
PELDOR_RECORD(NetworkSummary, "types", PELDOR_FIELD(Network, R"(xml:"network,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Accessible, R"(xml:"accessible")"),
              PELDOR_FIELD(IpPoolName, R"(xml:"ipPoolName,omitempty")"),
              PELDOR_FIELD(IpPoolId, R"(xml:"ipPoolId,omitempty")"))

// A network summary or a record extending it, held by reference.
struct BaseNetworkSummary : base::reflect::Interface {};
PELDOR_INTERFACE(BaseNetworkSummary, "types")

struct OpaqueNetworkSummary : NetworkSummary {
  std::string OpaqueNetworkId;
  std::string OpaqueNetworkType;
};
// The base comes before the record's own fields, as XML schema extension puts inherited elements
// ahead of added ones.
PELDOR_RECORD(OpaqueNetworkSummary, "types", PELDOR_BASE(NetworkSummary, ""),
              PELDOR_FIELD(OpaqueNetworkId, R"(xml:"opaqueNetworkId")"),
              PELDOR_FIELD(OpaqueNetworkType, R"(xml:"opaqueNetworkType")"))

struct OpaqueNetworkCapability {};
// Keeps no capability details, but gives the type a descriptor and a place in the registry list
// below.
PELDOR_RECORD(OpaqueNetworkCapability, "types")

struct DVSConfigInfo {
  std::string Uuid;
  std::string Name;
  std::int32_t NumStandalonePorts = 0;
  std::int32_t NumPorts = 0;
  // The ceiling, whereas NumPorts is the present count. These counters start at 0, so a zero does
  // not show whether the server sent it.
  std::int32_t MaxPorts = 0;
};
// Here uuid precedes name, while DVSSummary has name first. Don't copy one field list over the
// other.
PELDOR_RECORD(DVSConfigInfo, "types", PELDOR_FIELD(Uuid, R"(xml:"uuid")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(NumStandalonePorts, R"(xml:"numStandalonePorts")"),
              PELDOR_FIELD(NumPorts, R"(xml:"numPorts")"),
              PELDOR_FIELD(MaxPorts, R"(xml:"maxPorts")"))

// A switch configuration or a record extending it, held by reference.
struct BaseDVSConfigInfo : base::reflect::Interface {};
PELDOR_INTERFACE(BaseDVSConfigInfo, "types")

struct DVSCapability {};
// Without fields, like OpaqueNetworkCapability; a caller learns nothing about the switch's
// features from it.
PELDOR_RECORD(DVSCapability, "types")

struct DVSSummary {
  std::string Name;
  std::string Uuid;
  std::int32_t NumPorts = 0;
};
PELDOR_RECORD(DVSSummary, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Uuid, R"(xml:"uuid")"), PELDOR_FIELD(NumPorts, R"(xml:"numPorts")"))

struct DVSNetworkResourcePool {
  // Identify a pool by this and not by Name, which may be absent from the XML and is then empty.
  std::string Key;
  std::string Name;
};
PELDOR_RECORD(DVSNetworkResourcePool, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"))

struct HostMemberRuntimeInfo {
  // Held by value, so an entry is tied to a host even when it reports no status.
  types::ManagedObjectReference Host;
  // Empty stands for "not reported". As a string and not an enumeration, it can hold a status this
  // code has no name for.
  std::string Status;
  std::string StatusDetail;
};
PELDOR_RECORD(HostMemberRuntimeInfo, "types", PELDOR_FIELD(Host, R"(xml:"host")"),
              PELDOR_FIELD(Status, R"(xml:"status,omitempty")"),
              PELDOR_FIELD(StatusDetail, R"(xml:"statusDetail,omitempty")"))

struct DVSRuntimeInfo {
  // One entry per member host, in a vector that may be empty. The element type has to stay
  // declared above this struct.
  std::vector<types::HostMemberRuntimeInfo> HostMemberRuntime;
};
PELDOR_RECORD(DVSRuntimeInfo, "types",
              PELDOR_FIELD(HostMemberRuntime, R"(xml:"hostMemberRuntime,omitempty")"))

struct DVPortgroupConfigInfo {
  std::string Key;
  std::string Name;
  std::int32_t NumPorts = 0;
  // The switch the port group belongs to, or nullopt if none was given; test it before following
  // the reference.
  std::optional<types::ManagedObjectReference> DistributedVirtualSwitch;
};
PELDOR_RECORD(DVPortgroupConfigInfo, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(NumPorts, R"(xml:"numPorts")"),
              PELDOR_FIELD(DistributedVirtualSwitch, R"(xml:"distributedVirtualSwitch,omitempty")"))

PELDOR_DAL25_ARRAY_OF(HostMemberRuntimeInfo, types::HostMemberRuntimeInfo,
                      R"(xml:"HostMemberRuntimeInfo,omitempty")")
PELDOR_DAL25_ARRAY_OF(DVSNetworkResourcePool, types::DVSNetworkResourcePool,
                      R"(xml:"DVSNetworkResourcePool,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_NETWORK_DATA_RECORDS(X)                       \
  X(::peldor::torvane::dal25::types::NetworkSummary)               \
  X(::peldor::torvane::dal25::types::OpaqueNetworkSummary)         \
  X(::peldor::torvane::dal25::types::OpaqueNetworkCapability)      \
  X(::peldor::torvane::dal25::types::DVSConfigInfo)                \
  X(::peldor::torvane::dal25::types::DVSCapability)                \
  X(::peldor::torvane::dal25::types::DVSSummary)                   \
  X(::peldor::torvane::dal25::types::DVSNetworkResourcePool)       \
  X(::peldor::torvane::dal25::types::HostMemberRuntimeInfo)        \
  X(::peldor::torvane::dal25::types::DVSRuntimeInfo)               \
  X(::peldor::torvane::dal25::types::DVPortgroupConfigInfo)        \
  X(::peldor::torvane::dal25::types::ArrayOfHostMemberRuntimeInfo) \
  X(::peldor::torvane::dal25::types::ArrayOfDVSNetworkResourcePool)
// The ArrayOf types made by PELDOR_DAL25_ARRAY_OF are listed like hand-written records, but the
// Base interfaces are not. A new record or array needs its own line in the list to be covered
// here.
PELDOR_DAL25_NETWORK_DATA_RECORDS(PELDOR_DAL25_EXTERN)
