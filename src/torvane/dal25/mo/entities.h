// The managed-object records of the inventory's entities (folders, datacenters, compute resources
// and clusters, hosts, virtual machines, networks, switches, resource pools, virtual applications,
// datastores) and of ExtensibleManagedObject, the root they share. Each record holds its base
// kind's record as its base part and one field per property the kind declares, tagged with the
// property's name. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/compute_data.h"
#include "torvane/dal25/types/entity_data.h"
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/host_data.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/network_data.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/vm_data.h"

namespace peldor::torvane::dal25::mo {

namespace types = dal25::types;

// Root of the records in this file: the others derive from it, most of them through ManagedEntity,
// by plain non-virtual inheritance. Copying a derived record into a variable of a base type
// therefore keeps only the base part; pass references to keep the whole record.
struct ExtensibleManagedObject {
  // Identifies the object the record describes. It is the one field here with an empty tag, as it
  // stands beside the properties and is not one of them.
  types::ManagedObjectReference Self;
  // Separate from ManagedEntity's CustomValue, which has the same element type but its own tag;
  // filling one leaves the other as it was.
  std::vector<types::BaseCustomFieldValue> Value;
  std::vector<types::CustomFieldDef> AvailableField;

  // Inherited by the entity records, so generic code can ask any of them for its identity. The
  // result points into the record and dangles once the record is gone, for example when called on
  // a temporary.
  const types::ManagedObjectReference& Reference() const { return Self; }
};
// The descriptor, not the struct, is what code such as CopyValue walks. A member added to the
// struct but not listed here would be skipped, leaving the destination's old value in place
// without an error.
PELDOR_RECORD(ExtensibleManagedObject, "mo", PELDOR_FIELD(Self, ""),
              PELDOR_FIELD(Value, R"(mo:"value")"),
              PELDOR_FIELD(AvailableField, R"(mo:"availableField")"))

struct ManagedEntity : ExtensibleManagedObject {
  // Unset means there is no parent value, which differs from a reference that is present but
  // empty. Test it before dereferencing.
  std::optional<types::ManagedObjectReference> Parent;
  std::vector<types::BaseCustomFieldValue> CustomValue;
  // Shares its type with ConfigStatus, so the compiler cannot notice the two being swapped; only
  // the tags tell them apart.
  types::ManagedEntityStatus OverallStatus;
  types::ManagedEntityStatus ConfigStatus;
  std::vector<types::BaseEvent> ConfigIssue;
  std::vector<std::int32_t> EffectiveRole;
  // The `types::` qualifier matters: inside this struct the bare name Permission means the member,
  // not the element type. Tag below is in the same position.
  std::vector<types::Permission> Permission;
  // Network declares a Name of its own that hides this one in its derived records; reach this
  // field there through Entity().
  std::string Name;
  std::vector<std::string> DisabledMethod;
  std::vector<types::ManagedObjectReference> RecentTask;
  // Same element type as TriggeredAlarmState, so an assignment to the wrong list would compile.
  std::vector<types::AlarmState> DeclaredAlarmState;
  std::vector<types::AlarmState> TriggeredAlarmState;
  // Has three states: unset, false and true. `if (AlarmActionsEnabled)` asks only whether a value
  // is present, so an optional holding false passes the test; compare the contained value instead.
  std::optional<bool> AlarmActionsEnabled;
  std::vector<types::Tag> Tag;

  // The entity part in place: a change through it changes the record.
  ManagedEntity& Entity() { return *this; }
  // Chosen for const records: a const HostSystem, for example, gives read access to its entity
  // part without the copy that GetManagedEntity makes.
  const ManagedEntity& Entity() const { return *this; }
  // A copy of the entity part.
  ManagedEntity GetManagedEntity() const { return *this; }
};
// Lists only the fields declared at this level. The root's fields come in through the base entry,
// so repeating them here would describe them twice.
PELDOR_RECORD(ManagedEntity, "mo", PELDOR_BASE(ExtensibleManagedObject, ""),
              PELDOR_FIELD(Parent, R"(mo:"parent")"),
              PELDOR_FIELD(CustomValue, R"(mo:"customValue")"),
              PELDOR_FIELD(OverallStatus, R"(mo:"overallStatus")"),
              PELDOR_FIELD(ConfigStatus, R"(mo:"configStatus")"),
              PELDOR_FIELD(ConfigIssue, R"(mo:"configIssue")"),
              PELDOR_FIELD(EffectiveRole, R"(mo:"effectiveRole")"),
              PELDOR_FIELD(Permission, R"(mo:"permission")"), PELDOR_FIELD(Name, R"(mo:"name")"),
              PELDOR_FIELD(DisabledMethod, R"(mo:"disabledMethod")"),
              PELDOR_FIELD(RecentTask, R"(mo:"recentTask")"),
              PELDOR_FIELD(DeclaredAlarmState, R"(mo:"declaredAlarmState")"),
              PELDOR_FIELD(TriggeredAlarmState, R"(mo:"triggeredAlarmState")"),
              PELDOR_FIELD(AlarmActionsEnabled, R"(mo:"alarmActionsEnabled")"),
              PELDOR_FIELD(Tag, R"(mo:"tag")"))

struct ComputeResource : ManagedEntity {
  // A reference to the pool, not the pool's record. Within this struct and those derived from it,
  // the bare name ResourcePool means this member and hides the record type declared later in the
  // namespace.
  std::optional<types::ManagedObjectReference> ResourcePool;
  // Singular names such as Host, Datastore and Network follow the property names even where the
  // field is a list. An empty list does not tell whether the property was absent or had no
  // elements.
  std::vector<types::ManagedObjectReference> Host;
  std::vector<types::ManagedObjectReference> Datastore;
  std::vector<types::ManagedObjectReference> Network;
  types::BaseComputeResourceSummary Summary;
  // Optional here but a plain reference in VirtualMachine, so code shared between the two needs a
  // presence check on this side only.
  std::optional<types::ManagedObjectReference> EnvironmentBrowser;
  // A cluster record has this inherited field and its own Configuration as well; they are
  // different properties with different types.
  types::BaseComputeResourceConfigInfo ConfigurationEx;
  // As with AlarmActionsEnabled, a present false differs from unset, so read the value and not
  // just its presence.
  std::optional<bool> LifecycleManaged;
};
PELDOR_RECORD(ComputeResource, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(ResourcePool, R"(mo:"resourcePool")"),
              PELDOR_FIELD(Host, R"(mo:"host")"), PELDOR_FIELD(Datastore, R"(mo:"datastore")"),
              PELDOR_FIELD(Network, R"(mo:"network")"), PELDOR_FIELD(Summary, R"(mo:"summary")"),
              PELDOR_FIELD(EnvironmentBrowser, R"(mo:"environmentBrowser")"),
              PELDOR_FIELD(ConfigurationEx, R"(mo:"configurationEx")"),
              PELDOR_FIELD(LifecycleManaged, R"(mo:"lifecycleManaged")"))

struct ClusterComputeResource : ComputeResource {
  // A plain value with no unset state: a default-made configuration cannot be told from one that
  // was never filled in.
  types::ClusterConfigInfo Configuration;
  std::vector<types::ClusterRecommendation> Recommendation;
  // Its element type differs from that of Recommendation above, so the two lists cannot be merged
  // or handled by the same typed loop.
  std::vector<types::ClusterQuorvRecommendation> QuorvRecommendation;
  std::optional<types::ClusterComputeResourceHCIConfigInfo> HciConfig;
  std::vector<types::ClusterQuorvMigration> MigrationHistory;
  std::vector<types::ClusterActionHistory> ActionHistory;
  // A list despite the singular name, and each element is itself a ClusterQuorvFaults value.
  std::vector<types::ClusterQuorvFaults> QuorvFault;
};
// Inheritance runs from ExtensibleManagedObject through ManagedEntity and ComputeResource to this
// record, so code written for a ComputeResource reference accepts a cluster too.
PELDOR_RECORD(ClusterComputeResource, "mo", PELDOR_BASE(ComputeResource, ""),
              PELDOR_FIELD(Configuration, R"(mo:"configuration")"),
              PELDOR_FIELD(Recommendation, R"(mo:"recommendation")"),
              PELDOR_FIELD(QuorvRecommendation, R"(mo:"quorvRecommendation")"),
              PELDOR_FIELD(HciConfig, R"(mo:"hciConfig")"),
              PELDOR_FIELD(MigrationHistory, R"(mo:"migrationHistory")"),
              PELDOR_FIELD(ActionHistory, R"(mo:"actionHistory")"),
              PELDOR_FIELD(QuorvFault, R"(mo:"quorvFault")"))

struct Datacenter : ManagedEntity {
  // This and the next three folder references share one type and are not optional. The compiler
  // cannot catch a mix-up among them, and a missing folder shows only as a default-made reference.
  types::ManagedObjectReference VmFolder;
  types::ManagedObjectReference HostFolder;
  types::ManagedObjectReference DatastoreFolder;
  types::ManagedObjectReference NetworkFolder;
  // The datastores themselves, as opposed to the single DatastoreFolder above; Network and
  // NetworkFolder differ in the same way.
  std::vector<types::ManagedObjectReference> Datastore;
  std::vector<types::ManagedObjectReference> Network;
  types::DatacenterConfigInfo Configuration;
};
PELDOR_RECORD(Datacenter, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(VmFolder, R"(mo:"vmFolder")"),
              PELDOR_FIELD(HostFolder, R"(mo:"hostFolder")"),
              PELDOR_FIELD(DatastoreFolder, R"(mo:"datastoreFolder")"),
              PELDOR_FIELD(NetworkFolder, R"(mo:"networkFolder")"),
              PELDOR_FIELD(Datastore, R"(mo:"datastore")"),
              PELDOR_FIELD(Network, R"(mo:"network")"),
              PELDOR_FIELD(Configuration, R"(mo:"configuration")"))

struct Datastore : ManagedEntity {
  types::BaseDatastoreInfo Info;
  types::DatastoreSummary Summary;
  // Elements are DatastoreHostMount values, unlike the Host lists of ComputeResource and Network,
  // which hold bare references. Code that collects hosts across records must treat this one
  // separately.
  std::vector<types::DatastoreHostMount> Host;
  std::vector<types::ManagedObjectReference> Vm;
  // HostSystem has a similar reference under another name, DatastoreBrowser with the tag
  // "datastoreBrowser"; a lookup by property name must use the one that fits the record.
  types::ManagedObjectReference Browser;
  types::DatastoreCapability Capability;
  std::optional<types::StorageIORMInfo> IormConfiguration;
};
PELDOR_RECORD(Datastore, "mo", PELDOR_BASE(ManagedEntity, ""), PELDOR_FIELD(Info, R"(mo:"info")"),
              PELDOR_FIELD(Summary, R"(mo:"summary")"), PELDOR_FIELD(Host, R"(mo:"host")"),
              PELDOR_FIELD(Vm, R"(mo:"vm")"), PELDOR_FIELD(Browser, R"(mo:"browser")"),
              PELDOR_FIELD(Capability, R"(mo:"capability")"),
              PELDOR_FIELD(IormConfiguration, R"(mo:"iormConfiguration")"))

struct Network : ManagedEntity {
  types::BaseNetworkSummary Summary;
  std::vector<types::ManagedObjectReference> Host;
  std::vector<types::ManagedObjectReference> Vm;
  // Hides ManagedEntity::Name, so a network record stores two separate strings. `net.Name` is this
  // one and `net.Entity().Name` is the inherited one; setting either leaves the other unchanged.
  // Generic code that goes through Entity() never sees this field.
  std::string Name;
};
// Two fields are tagged "name" in this descriptor, one inside the base part and one listed here.
// Dropping the entry would make a copy lose the string that `net.Name` reads.
PELDOR_RECORD(Network, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(Summary, R"(mo:"summary")"), PELDOR_FIELD(Host, R"(mo:"host")"),
              PELDOR_FIELD(Vm, R"(mo:"vm")"), PELDOR_FIELD(Name, R"(mo:"name")"))

struct DistributedVirtualPortgroup : Network {
  // A string kept beside Self, not a replacement for it: Reference() still returns the
  // managed-object reference. The bare Name of this record is the one declared in Network.
  std::string Key;
  types::DVPortgroupConfigInfo Config;
  std::vector<std::string> PortKeys;
};
PELDOR_RECORD(DistributedVirtualPortgroup, "mo", PELDOR_BASE(Network, ""),
              PELDOR_FIELD(Key, R"(mo:"key")"), PELDOR_FIELD(Config, R"(mo:"config")"),
              PELDOR_FIELD(PortKeys, R"(mo:"portKeys")"))

struct DistributedVirtualSwitch : ManagedEntity {
  std::string Uuid;
  types::DVSCapability Capability;
  types::DVSSummary Summary;
  types::BaseDVSConfigInfo Config;
  // Holds the pool descriptions by value, whereas Portgroup below holds references that say
  // nothing about their targets' properties.
  std::vector<types::DVSNetworkResourcePool> NetworkResourcePool;
  std::vector<types::ManagedObjectReference> Portgroup;
  // Optional here, while the Runtime of HostSystem, ResourcePool and VirtualMachine is a plain
  // value.
  std::optional<types::DVSRuntimeInfo> Runtime;
};
PELDOR_RECORD(DistributedVirtualSwitch, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(Uuid, R"(mo:"uuid")"), PELDOR_FIELD(Capability, R"(mo:"capability")"),
              PELDOR_FIELD(Summary, R"(mo:"summary")"), PELDOR_FIELD(Config, R"(mo:"config")"),
              PELDOR_FIELD(NetworkResourcePool, R"(mo:"networkResourcePool")"),
              PELDOR_FIELD(Portgroup, R"(mo:"portgroup")"),
              PELDOR_FIELD(Runtime, R"(mo:"runtime")"))

struct Folder : ManagedEntity {
  std::vector<std::string> ChildType;
  // The element type does not say what kind of object a child is, so the same list can refer to
  // different kinds.
  std::vector<types::ManagedObjectReference> ChildEntity;
  // Capitalized like the other members, which also avoids the C++ keyword; the tag keeps the
  // lower-case spelling. An empty string that is present differs from unset.
  std::optional<std::string> Namespace;
};
PELDOR_RECORD(Folder, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(ChildType, R"(mo:"childType")"),
              PELDOR_FIELD(ChildEntity, R"(mo:"childEntity")"),
              PELDOR_FIELD(Namespace, R"(mo:"namespace")"))

struct HostSystem : ManagedEntity {
  types::HostRuntimeInfo Runtime;
  types::HostListSummary Summary;
  // This and the other optional fields of the record can be missing independently, so finding
  // Hardware says nothing about Config or Capability. Check each one before use.
  std::optional<types::HostHardwareInfo> Hardware;
  std::optional<types::HostCapability> Capability;
  std::optional<types::HostSystemRemediationState> RemediationState;
  // Holds a configuration spec even though its name ends in Result; RemediationResult next to it
  // has the actual result type. The two cannot be assigned to each other.
  std::optional<types::ApplyHostProfileConfigurationSpec> PrecheckRemediationResult;
  std::optional<types::ApplyHostProfileConfigurationResult> RemediationResult;
  std::optional<types::HostSystemComplianceCheckState> ComplianceCheckState;
  std::optional<types::ComplianceResult> ComplianceCheckResult;
  // A plain value, so it needs no presence check, unlike Config right after it.
  types::HostConfigManager ConfigManager;
  std::optional<types::HostConfigInfo> Config;
  std::vector<types::ManagedObjectReference> Vm;
  std::vector<types::ManagedObjectReference> Datastore;
  std::vector<types::ManagedObjectReference> Network;
  types::ManagedObjectReference DatastoreBrowser;
  std::optional<types::HostSystemResourceInfo> SystemResources;
  // Same type as AnswerFileValidationResult, so swapping the two compiles. The pairing of member
  // and tag in the descriptor is what keeps them apart.
  std::optional<types::AnswerFileStatusResult> AnswerFileValidationState;
  std::optional<types::AnswerFileStatusResult> AnswerFileValidationResult;
};
// Each tag must stay with its own member: exchanging two tags still compiles but attaches the
// property names to the wrong fields.
PELDOR_RECORD(HostSystem, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(Runtime, R"(mo:"runtime")"), PELDOR_FIELD(Summary, R"(mo:"summary")"),
              PELDOR_FIELD(Hardware, R"(mo:"hardware")"),
              PELDOR_FIELD(Capability, R"(mo:"capability")"),
              PELDOR_FIELD(RemediationState, R"(mo:"remediationState")"),
              PELDOR_FIELD(PrecheckRemediationResult, R"(mo:"precheckRemediationResult")"),
              PELDOR_FIELD(RemediationResult, R"(mo:"remediationResult")"),
              PELDOR_FIELD(ComplianceCheckState, R"(mo:"complianceCheckState")"),
              PELDOR_FIELD(ComplianceCheckResult, R"(mo:"complianceCheckResult")"),
              PELDOR_FIELD(ConfigManager, R"(mo:"configManager")"),
              PELDOR_FIELD(Config, R"(mo:"config")"), PELDOR_FIELD(Vm, R"(mo:"vm")"),
              PELDOR_FIELD(Datastore, R"(mo:"datastore")"),
              PELDOR_FIELD(Network, R"(mo:"network")"),
              PELDOR_FIELD(DatastoreBrowser, R"(mo:"datastoreBrowser")"),
              PELDOR_FIELD(SystemResources, R"(mo:"systemResources")"),
              PELDOR_FIELD(AnswerFileValidationState, R"(mo:"answerFileValidationState")"),
              PELDOR_FIELD(AnswerFileValidationResult, R"(mo:"answerFileValidationResult")"))

struct OpaqueNetwork : Network {
  // Optional here, while Datastore, DistributedVirtualSwitch and VirtualMachine hold their
  // Capability as a plain value.
  std::optional<types::OpaqueNetworkCapability> Capability;
  std::vector<types::BaseOptionValue> ExtraConfig;
};
PELDOR_RECORD(OpaqueNetwork, "mo", PELDOR_BASE(Network, ""),
              PELDOR_FIELD(Capability, R"(mo:"capability")"),
              PELDOR_FIELD(ExtraConfig, R"(mo:"extraConfig")"))

struct ResourcePool : ManagedEntity {
  // The pool's child pools (the property "resourcePool"; a member cannot share the record's name).
  types::BaseResourcePoolSummary Summary;
  types::ResourcePoolRuntimeInfo Runtime;
  types::ManagedObjectReference Owner;
  // Here the member and its tag differ by more than the first letter's case. Code that needs the
  // property name must read the tag "resourcePool", since lowering the first letter would give
  // "resourcePool_".
  std::vector<types::ManagedObjectReference> ResourcePool_;
  std::vector<types::ManagedObjectReference> Vm;
  // The pool's single configuration, of the same type as the elements of ChildConfiguration.
  // VirtualMachine keeps this type in an optional field named ResourceConfig.
  types::ResourceConfigSpec Config;
  std::optional<std::string> Namespace;
  std::vector<types::ResourceConfigSpec> ChildConfiguration;
};
PELDOR_RECORD(ResourcePool, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(Summary, R"(mo:"summary")"), PELDOR_FIELD(Runtime, R"(mo:"runtime")"),
              PELDOR_FIELD(Owner, R"(mo:"owner")"),
              PELDOR_FIELD(ResourcePool_, R"(mo:"resourcePool")"), PELDOR_FIELD(Vm, R"(mo:"vm")"),
              PELDOR_FIELD(Config, R"(mo:"config")"), PELDOR_FIELD(Namespace, R"(mo:"namespace")"),
              PELDOR_FIELD(ChildConfiguration, R"(mo:"childConfiguration")"))

struct StoragePod : Folder {
  // Optional, unlike the Summary of most other entity records. Folder has no Summary, so nothing
  // is hidden here.
  std::optional<types::StoragePodSummary> Summary;
  // Named exactly like its type, so the `types::` qualifier is needed to name the type inside this
  // struct.
  std::optional<types::PodStorageQuorvEntry> PodStorageQuorvEntry;
};
PELDOR_RECORD(StoragePod, "mo", PELDOR_BASE(Folder, ""), PELDOR_FIELD(Summary, R"(mo:"summary")"),
              PELDOR_FIELD(PodStorageQuorvEntry, R"(mo:"podStorageQuorvEntry")"))

struct VirtualApp : ResourcePool {
  // Kept besides the inherited Parent; each can be set or unset on its own, so neither stands in
  // for the other.
  std::optional<types::ManagedObjectReference> ParentFolder;
  std::vector<types::ManagedObjectReference> Datastore;
  std::vector<types::ManagedObjectReference> Network;
  std::optional<types::VAppConfigInfo> VAppConfig;
  // Refers to another object and does not own it, so following the chain of parents means fetching
  // each record in turn.
  std::optional<types::ManagedObjectReference> ParentVApp;
  std::vector<types::VirtualAppLinkInfo> ChildLink;
};
PELDOR_RECORD(VirtualApp, "mo", PELDOR_BASE(ResourcePool, ""),
              PELDOR_FIELD(ParentFolder, R"(mo:"parentFolder")"),
              PELDOR_FIELD(Datastore, R"(mo:"datastore")"),
              PELDOR_FIELD(Network, R"(mo:"network")"),
              PELDOR_FIELD(VAppConfig, R"(mo:"vAppConfig")"),
              PELDOR_FIELD(ParentVApp, R"(mo:"parentVApp")"),
              PELDOR_FIELD(ChildLink, R"(mo:"childLink")"))

struct VirtualMachine : ManagedEntity {
  types::VirtualMachineCapability Capability;
  // Can be unset while Summary, a plain value, still exists. Code that must work for every virtual
  // machine record should not dereference Config unchecked.
  std::optional<types::VirtualMachineConfigInfo> Config;
  // Separate from LayoutEx, which has another type and its own tag; having one does not imply
  // having the other.
  std::optional<types::VirtualMachineFileLayout> Layout;
  std::optional<types::VirtualMachineFileLayoutEx> LayoutEx;
  std::optional<types::VirtualMachineStorageInfo> Storage;
  types::ManagedObjectReference EnvironmentBrowser;
  std::optional<types::ManagedObjectReference> ResourcePool;
  std::optional<types::ManagedObjectReference> ParentVApp;
  std::optional<types::ResourceConfigSpec> ResourceConfig;
  types::VirtualMachineRuntimeInfo Runtime;
  std::optional<types::GuestInfo> Guest;
  types::VirtualMachineSummary Summary;
  std::vector<types::ManagedObjectReference> Datastore;
  std::vector<types::ManagedObjectReference> Network;
  std::optional<types::VirtualMachineSnapshotInfo> Snapshot;
  // References only, kept apart from Snapshot. The list can be empty or filled whatever the state
  // of that optional, as nothing in the record ties them together.
  std::vector<types::ManagedObjectReference> RootSnapshot;
  // Uses the same status type as the inherited OverallStatus and ConfigStatus but is stored
  // separately, so changing one does not update the others.
  types::ManagedEntityStatus GuestHeartbeatStatus;
};
PELDOR_RECORD(VirtualMachine, "mo", PELDOR_BASE(ManagedEntity, ""),
              PELDOR_FIELD(Capability, R"(mo:"capability")"),
              PELDOR_FIELD(Config, R"(mo:"config")"), PELDOR_FIELD(Layout, R"(mo:"layout")"),
              PELDOR_FIELD(LayoutEx, R"(mo:"layoutEx")"), PELDOR_FIELD(Storage, R"(mo:"storage")"),
              PELDOR_FIELD(EnvironmentBrowser, R"(mo:"environmentBrowser")"),
              PELDOR_FIELD(ResourcePool, R"(mo:"resourcePool")"),
              PELDOR_FIELD(ParentVApp, R"(mo:"parentVApp")"),
              PELDOR_FIELD(ResourceConfig, R"(mo:"resourceConfig")"),
              PELDOR_FIELD(Runtime, R"(mo:"runtime")"), PELDOR_FIELD(Guest, R"(mo:"guest")"),
              PELDOR_FIELD(Summary, R"(mo:"summary")"),
              PELDOR_FIELD(Datastore, R"(mo:"datastore")"),
              PELDOR_FIELD(Network, R"(mo:"network")"), PELDOR_FIELD(Snapshot, R"(mo:"snapshot")"),
              PELDOR_FIELD(RootSnapshot, R"(mo:"rootSnapshot")"),
              PELDOR_FIELD(GuestHeartbeatStatus, R"(mo:"guestHeartbeatStatus")"))

struct TuvoraDistributedVirtualSwitch : DistributedVirtualSwitch {};
// Adds no fields, but as a separate C++ type it needs its own descriptor and its own entry in the
// list below.
PELDOR_RECORD(TuvoraDistributedVirtualSwitch, "mo", PELDOR_BASE(DistributedVirtualSwitch, ""))

}  // namespace peldor::torvane::dal25::mo

// The records declared here, for the kind registry (their descriptors are built there).
#define PELDOR_DAL25_MO_ENTITIES(X)                            \
  X(::peldor::torvane::dal25::mo::ExtensibleManagedObject)     \
  X(::peldor::torvane::dal25::mo::ManagedEntity)               \
  X(::peldor::torvane::dal25::mo::ComputeResource)             \
  X(::peldor::torvane::dal25::mo::ClusterComputeResource)      \
  X(::peldor::torvane::dal25::mo::Datacenter)                  \
  X(::peldor::torvane::dal25::mo::Datastore)                   \
  X(::peldor::torvane::dal25::mo::Network)                     \
  X(::peldor::torvane::dal25::mo::DistributedVirtualPortgroup) \
  X(::peldor::torvane::dal25::mo::DistributedVirtualSwitch)    \
  X(::peldor::torvane::dal25::mo::Folder)                      \
  X(::peldor::torvane::dal25::mo::HostSystem)                  \
  X(::peldor::torvane::dal25::mo::OpaqueNetwork)               \
  X(::peldor::torvane::dal25::mo::ResourcePool)                \
  X(::peldor::torvane::dal25::mo::StoragePod)                  \
  X(::peldor::torvane::dal25::mo::VirtualApp)                  \
  X(::peldor::torvane::dal25::mo::VirtualMachine)              \
  X(::peldor::torvane::dal25::mo::TuvoraDistributedVirtualSwitch)
// Applies the macro once per listed record. The line stands outside the namespace, which is why
// the entries are written with full names starting at `::`.
PELDOR_DAL25_MO_ENTITIES(PELDOR_DAL25_EXTERN)
