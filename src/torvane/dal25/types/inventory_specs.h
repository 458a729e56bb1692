// The `...Spec` records the inventory's container wrappers send: connecting hosts, maintenance,
// compute-resource and cluster configuration (held through BaseComputeResourceConfigSpec),
// virtual-machine placement, virtual applications (their configuration, clone and import
// records, the last held through BaseImportSpec), and distributed switches, their port
// groups and ports (switch configurations held through BaseDVSConfigSpec). The wrappers pass
// them through unchanged. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/compute_data.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/types/vm_data.h"

namespace peldor::torvane::dal25::types {

// How to reach and log in to a host. The password travels to the server as the API requires;
// never log a request that carries one. Force is always written.
struct HostConnectSpec {
  std::string HostName;
  // 0 is not sent, so it means "not specified" and cannot reach the server as a port number.
  std::int32_t Port = 0;
  // Dropped when empty, so a caller that must pin the host's certificate has to check that this is
  // filled before sending.
  std::string SslThumbprint;
  std::string UserName;
  std::string Password;
  // Optional because a reference has no natural empty value; unset is how the caller says that no
  // folder was chosen.
  std::optional<types::ManagedObjectReference> VmFolder;
  bool Force = false;
  std::string LockdownMode;
  std::string ManagementIp;
};
// With nothing filled in, force is the one element written, with the value false. A missing host
// name or login is therefore not caught here, and the caller has to check for it.
PELDOR_RECORD(HostConnectSpec, "types", PELDOR_FIELD(HostName, R"(xml:"hostName,omitempty")"),
              PELDOR_FIELD(Port, R"(xml:"port,omitempty")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint,omitempty")"),
              PELDOR_FIELD(UserName, R"(xml:"userName,omitempty")"),
              PELDOR_FIELD(Password, R"(xml:"password,omitempty")"),
              PELDOR_FIELD(VmFolder, R"(xml:"vmFolder,omitempty")"),
              PELDOR_FIELD(Force, R"(xml:"force")"),
              PELDOR_FIELD(LockdownMode, R"(xml:"lockdownMode,omitempty")"),
              PELDOR_FIELD(ManagementIp, R"(xml:"managementIp,omitempty")"))

struct HostSystemReconnectSpec {
  // Unset and false are different requests: unset sends no syncState element, false sends one with
  // that value.
  std::optional<bool> SyncState;
};
PELDOR_RECORD(HostSystemReconnectSpec, "types",
              PELDOR_FIELD(SyncState, R"(xml:"syncState,omitempty")"))

struct HostMaintenanceSpec {
  // An empty purpose is not sent, so the record then has no child elements.
  std::string Purpose;
};
PELDOR_RECORD(HostMaintenanceSpec, "types", PELDOR_FIELD(Purpose, R"(xml:"purpose,omitempty")"))

// A change of a compute resource's configuration, held through BaseComputeResourceConfigSpec.
struct ComputeResourceConfigSpec {
  // Since this describes a change, a member left out of the XML is simply not mentioned. An empty
  // string is left out too, so it cannot be used to ask for the value to be cleared.
  std::string VmSwapPlacement;
  // An optional, so that switching the feature off (false, sent) stays distinct from not
  // mentioning it (unset, not sent). A plain bool with omitempty would lose the false.
  std::optional<bool> SpbmEnabled;
  std::string DefaultHardwareVersionKey;
};
PELDOR_RECORD(ComputeResourceConfigSpec, "types",
              PELDOR_FIELD(VmSwapPlacement, R"(xml:"vmSwapPlacement,omitempty")"),
              PELDOR_FIELD(SpbmEnabled, R"(xml:"spbmEnabled,omitempty")"),
              PELDOR_FIELD(DefaultHardwareVersionKey,
                           R"(xml:"defaultHardwareVersionKey,omitempty")"))

struct BaseComputeResourceConfigSpec : base::reflect::Interface {};
// Holds a ComputeResourceConfigSpec or a ClusterConfigSpecEx in one field. The records do not
// inherit from it, so code that needs cluster settings has to get at the concrete record first.
PELDOR_INTERFACE(BaseComputeResourceConfigSpec, "types")

struct ClusterDasConfigInfo {
  // Setting DasConfig but leaving this unset sends an empty dasConfig element; to turn the feature
  // off, store false here.
  std::optional<bool> Enabled;
};
PELDOR_RECORD(ClusterDasConfigInfo, "types", PELDOR_FIELD(Enabled, R"(xml:"enabled,omitempty")"))

struct ClusterDrsConfigInfo {
  std::optional<bool> Enabled;
  // Independent of Enabled: either can be sent without the other, and an empty string is not sent.
  std::string DefaultVmBehavior;
};
PELDOR_RECORD(ClusterDrsConfigInfo, "types", PELDOR_FIELD(Enabled, R"(xml:"enabled,omitempty")"),
              PELDOR_FIELD(DefaultVmBehavior, R"(xml:"defaultVmBehavior,omitempty")"))

struct ClusterConfigSpecEx : ComputeResourceConfigSpec {
  // Leave this or DrsConfig unset to keep that half of the cluster's configuration out of the
  // request.
  std::optional<types::ClusterDasConfigInfo> DasConfig;
  std::optional<types::ClusterDrsConfigInfo> DrsConfig;
};
// PELDOR_BASE adds the three members of ComputeResourceConfigSpec to this descriptor, so a cluster
// change can also carry, for example, a swap placement. Dropping it would silently lose those
// members from the XML.
PELDOR_RECORD(ClusterConfigSpecEx, "types", PELDOR_BASE(ComputeResourceConfigSpec, ""),
              PELDOR_FIELD(DasConfig, R"(xml:"dasConfig,omitempty")"),
              PELDOR_FIELD(DrsConfig, R"(xml:"drsConfig,omitempty")"))

// Where a machine should be placed, and the server's answer.
struct PlacementSpec {
  std::string Priority;
  // Vm, ConfigSpec and RelocateSpec are independent optionals. The record accepts any combination,
  // so the caller has to choose one that suits the PlacementType.
  std::optional<types::ManagedObjectReference> Vm;
  std::optional<types::VirtualMachineConfigSpec> ConfigSpec;
  std::optional<types::VirtualMachineRelocateSpec> RelocateSpec;
  // An empty list is not sent, so it does not express "no host is allowed". If filtering
  // candidates leaves none, stop before making the call. The same goes for Datastores.
  std::vector<types::ManagedObjectReference> Hosts;
  std::vector<types::ManagedObjectReference> Datastores;
  std::string PlacementType;
};
PELDOR_RECORD(PlacementSpec, "types", PELDOR_FIELD(Priority, R"(xml:"priority,omitempty")"),
              PELDOR_FIELD(Vm, R"(xml:"vm,omitempty")"),
              PELDOR_FIELD(ConfigSpec, R"(xml:"configSpec,omitempty")"),
              PELDOR_FIELD(RelocateSpec, R"(xml:"relocateSpec,omitempty")"),
              PELDOR_FIELD(Hosts, R"(xml:"hosts,omitempty")"),
              PELDOR_FIELD(Datastores, R"(xml:"datastores,omitempty")"),
              PELDOR_FIELD(PlacementType, R"(xml:"placementType,omitempty")"))

struct PlacementResult {
  // May be empty, since the element can be missing from the answer; check before taking the first
  // recommendation.
  std::vector<types::ClusterRecommendation> Recommendations;
};
PELDOR_RECORD(PlacementResult, "types",
              PELDOR_FIELD(Recommendations, R"(xml:"recommendations,omitempty")"))

struct VAppConfigSpec {
  std::string Annotation;
  std::string InstanceUuid;
};
PELDOR_RECORD(VAppConfigSpec, "types", PELDOR_FIELD(Annotation, R"(xml:"annotation,omitempty")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"))

struct VAppCloneSpec {
  // The one member without omitempty, so it is sent even if it was never filled in. Set it before
  // cloning; the other three may stay unset.
  types::ManagedObjectReference Location;
  std::optional<types::ManagedObjectReference> Host;
  std::optional<types::ResourceConfigSpec> ResourceSpec;
  std::optional<types::ManagedObjectReference> VmFolder;
};
PELDOR_RECORD(VAppCloneSpec, "types", PELDOR_FIELD(Location, R"(xml:"location")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"),
              PELDOR_FIELD(ResourceSpec, R"(xml:"resourceSpec,omitempty")"),
              PELDOR_FIELD(VmFolder, R"(xml:"vmFolder,omitempty")"))

// What an import creates, held through BaseImportSpec.
struct ImportSpec {};
// Has no members, but still needs a descriptor: both import records name it in PELDOR_BASE, and it
// is listed for the registry like the others.
PELDOR_RECORD(ImportSpec, "types")

struct BaseImportSpec : base::reflect::Interface {};
// Holds a VirtualMachineImportSpec or a VirtualAppImportSpec. VirtualAppImportSpec uses it for its
// children, so it has to be declared before that record.
PELDOR_INTERFACE(BaseImportSpec, "types")

struct VirtualMachineImportSpec : ImportSpec {
  // Held by value and without omitempty, so a configSpec element is written even when nothing in
  // it has been set.
  types::VirtualMachineConfigSpec ConfigSpec;
  std::optional<types::ManagedObjectReference> ResPoolEntity;
};
PELDOR_RECORD(VirtualMachineImportSpec, "types", PELDOR_BASE(ImportSpec, ""),
              PELDOR_FIELD(ConfigSpec, R"(xml:"configSpec")"),
              PELDOR_FIELD(ResPoolEntity, R"(xml:"resPoolEntity,omitempty")"))

struct VirtualAppImportSpec : ImportSpec {
  std::string Name;
  // The member has the same name as its type. The types:: prefix is needed here: without it the
  // name would change its meaning inside the struct, which C++ does not allow.
  types::VAppConfigSpec VAppConfigSpec;
  types::ResourceConfigSpec ResourcePoolSpec;
  // Makes the record a tree: a child may be a machine or another virtual application with children
  // of its own. For example, an application with two machines and a nested application has three
  // entries here. Code that walks it must recurse into the nested ones.
  std::vector<BaseImportSpec> Child;
};
// Child has both flags: an empty list writes nothing, and typeattr marks each child with its
// concrete type, without which a reader could not tell a machine from an application.
PELDOR_RECORD(VirtualAppImportSpec, "types", PELDOR_BASE(ImportSpec, ""),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(VAppConfigSpec, R"(xml:"vAppConfigSpec")"),
              PELDOR_FIELD(ResourcePoolSpec, R"(xml:"resourcePoolSpec")"),
              PELDOR_FIELD(Child, R"(xml:"child,omitempty,typeattr")"))

// A distributed switch's configuration change, held through BaseDVSConfigSpec.
struct DVSConfigSpec {
  std::string ConfigVersion;
  std::string Name;
  // A plain number with omitempty, so 0 means "not mentioned" and an explicit zero cannot be sent.
  // MaxPorts and NumPorts of DVPortgroupConfigSpec behave the same way.
  std::int32_t NumStandalonePorts = 0;
  std::int32_t MaxPorts = 0;
  std::string Description;
};
PELDOR_RECORD(DVSConfigSpec, "types",
              PELDOR_FIELD(ConfigVersion, R"(xml:"configVersion,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(NumStandalonePorts, R"(xml:"numStandalonePorts,omitempty")"),
              PELDOR_FIELD(MaxPorts, R"(xml:"maxPorts,omitempty")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"))

struct BaseDVSConfigSpec : base::reflect::Interface {};
// The holder through which DVSCreateSpec takes its switch configuration, so that a record derived
// from DVSConfigSpec can be used there with its extra members kept.
PELDOR_INTERFACE(BaseDVSConfigSpec, "types")

struct DistributedVirtualSwitchProductSpec {
  // Each part is dropped when empty, so a product can be named by, say, Version alone.
  std::string Name;
  std::string Vendor;
  std::string Version;
};
PELDOR_RECORD(DistributedVirtualSwitchProductSpec, "types",
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(Vendor, R"(xml:"vendor,omitempty")"),
              PELDOR_FIELD(Version, R"(xml:"version,omitempty")"))

struct DVSCreateSpec {
  // Has no omitempty, so fill it before sending; ProductInfo may stay unset.
  BaseDVSConfigSpec ConfigSpec;
  std::optional<types::DistributedVirtualSwitchProductSpec> ProductInfo;
};
PELDOR_RECORD(DVSCreateSpec, "types", PELDOR_FIELD(ConfigSpec, R"(xml:"configSpec,typeattr")"),
              PELDOR_FIELD(ProductInfo, R"(xml:"productInfo,omitempty")"))

struct DVPortgroupConfigSpec {
  std::string ConfigVersion;
  std::string Name;
  std::int32_t NumPorts = 0;
  std::string PortNameFormat;
  std::string Description;
  std::string Type;
  // Unset leaves the setting out of the request, while false sends an explicit refusal to expand.
  std::optional<bool> AutoExpand;
};
PELDOR_RECORD(DVPortgroupConfigSpec, "types",
              PELDOR_FIELD(ConfigVersion, R"(xml:"configVersion,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(NumPorts, R"(xml:"numPorts,omitempty")"),
              PELDOR_FIELD(PortNameFormat, R"(xml:"portNameFormat,omitempty")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"),
              PELDOR_FIELD(Type, R"(xml:"type,omitempty")"),
              PELDOR_FIELD(AutoExpand, R"(xml:"autoExpand,omitempty")"))

// Which ports of a switch to fetch; an absent member does not narrow the choice.
struct DistributedVirtualSwitchPortCriteria {
  // Unset leaves connected and unconnected ports in the result; false asks for those that are not
  // connected. Assigning false as a harmless default would therefore narrow the search.
  std::optional<bool> Connected;
  std::optional<bool> Active;
  std::optional<bool> UplinkPort;
  std::optional<types::ManagedObjectReference> Scope;
  // An empty list is not sent and so does not narrow the choice: it fetches ports of any group,
  // not none. A caller whose own list of keys came out empty should skip the call. PortKey and
  // Host work the same way.
  std::vector<std::string> PortgroupKey;
  std::optional<bool> Inside;
  std::vector<std::string> PortKey;
  std::vector<types::ManagedObjectReference> Host;
};
PELDOR_RECORD(DistributedVirtualSwitchPortCriteria, "types",
              PELDOR_FIELD(Connected, R"(xml:"connected,omitempty")"),
              PELDOR_FIELD(Active, R"(xml:"active,omitempty")"),
              PELDOR_FIELD(UplinkPort, R"(xml:"uplinkPort,omitempty")"),
              PELDOR_FIELD(Scope, R"(xml:"scope,omitempty")"),
              PELDOR_FIELD(PortgroupKey, R"(xml:"portgroupKey,omitempty")"),
              PELDOR_FIELD(Inside, R"(xml:"inside,omitempty")"),
              PELDOR_FIELD(PortKey, R"(xml:"portKey,omitempty")"),
              PELDOR_FIELD(Host, R"(xml:"host,omitempty")"))

struct DistributedVirtualPort {
  std::string Key;
  std::string DvsUuid;
  // May be empty, so do not use it as a lookup key without checking; Key and DvsUuid have no
  // omitempty.
  std::string PortgroupKey;
  std::optional<types::ManagedObjectReference> ProxyHost;
  // A plain bool, so an element missing from an answer reads the same as false.
  bool Conflict = false;
};
PELDOR_RECORD(DistributedVirtualPort, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(DvsUuid, R"(xml:"dvsUuid")"),
              PELDOR_FIELD(PortgroupKey, R"(xml:"portgroupKey,omitempty")"),
              PELDOR_FIELD(ProxyHost, R"(xml:"proxyHost,omitempty")"),
              PELDOR_FIELD(Conflict, R"(xml:"conflict")"))

// A change of one port; Operation is "add", "edit" or "remove".
struct DVPortConfigSpec {
  // Sent even when empty, and nothing here checks it against the three allowed words, so a
  // misspelling goes out as it is.
  std::string Operation;
  // Dropped when empty, so a change meant for an existing port would go out without saying which
  // one; check it before sending.
  std::string Key;
  std::string Name;
  std::string Description;
  std::string ConfigVersion;
};
PELDOR_RECORD(DVPortConfigSpec, "types", PELDOR_FIELD(Operation, R"(xml:"operation")"),
              PELDOR_FIELD(Key, R"(xml:"key,omitempty")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"),
              PELDOR_FIELD(ConfigVersion, R"(xml:"configVersion,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_INVENTORY_SPEC_RECORDS(X)                             \
  X(::peldor::torvane::dal25::types::HostConnectSpec)                      \
  X(::peldor::torvane::dal25::types::HostSystemReconnectSpec)              \
  X(::peldor::torvane::dal25::types::HostMaintenanceSpec)                  \
  X(::peldor::torvane::dal25::types::ComputeResourceConfigSpec)            \
  X(::peldor::torvane::dal25::types::ClusterDasConfigInfo)                 \
  X(::peldor::torvane::dal25::types::ClusterDrsConfigInfo)                 \
  X(::peldor::torvane::dal25::types::ClusterConfigSpecEx)                  \
  X(::peldor::torvane::dal25::types::PlacementSpec)                        \
  X(::peldor::torvane::dal25::types::PlacementResult)                      \
  X(::peldor::torvane::dal25::types::VAppConfigSpec)                       \
  X(::peldor::torvane::dal25::types::VAppCloneSpec)                        \
  X(::peldor::torvane::dal25::types::ImportSpec)                           \
  X(::peldor::torvane::dal25::types::VirtualMachineImportSpec)             \
  X(::peldor::torvane::dal25::types::VirtualAppImportSpec)                 \
  X(::peldor::torvane::dal25::types::DVSConfigSpec)                        \
  X(::peldor::torvane::dal25::types::DistributedVirtualSwitchProductSpec)  \
  X(::peldor::torvane::dal25::types::DVSCreateSpec)                        \
  X(::peldor::torvane::dal25::types::DVPortgroupConfigSpec)                \
  X(::peldor::torvane::dal25::types::DistributedVirtualSwitchPortCriteria) \
  X(::peldor::torvane::dal25::types::DistributedVirtualPort)               \
  X(::peldor::torvane::dal25::types::DVPortConfigSpec)
// Runs PELDOR_DAL25_EXTERN over the list above, outside the namespace, hence the full names. The
// three Base holders are interfaces and have no entry. When adding a record, extend the list as
// well as writing its PELDOR_RECORD.
PELDOR_DAL25_INVENTORY_SPEC_RECORDS(PELDOR_DAL25_EXTERN)
