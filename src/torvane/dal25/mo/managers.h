// The managed-object records of the other kinds (managers, views, profiles, tasks, ...): the
// reference to the object and the properties the service and the wrappers read of them, often
// none. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/host_services.h"
#include "torvane/dal25/types/host_storage.h"
#include "torvane/dal25/types/lease.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::mo {

namespace types = dal25::types;

// Describes managed objects as plain records that the loader can fill through reflection. A record
// either holds its own Self and hands it out through Reference(), or derives from a base record
// and adds at most a few property fields. C++ keeps no field list at run time, so the
// PELDOR_RECORD after each struct names its base and fields, with the property path in the field's
// tag. The list macro at the end names the records again for the registry. A new kind therefore
// needs three things: the struct, its PELDOR_RECORD and its line in the list.
struct Alarm : ExtensibleManagedObject {};
// An empty struct still has to name its base here. The descriptor is built from these arguments
// and not from the C++ inheritance, so without PELDOR_BASE the inherited members would be absent
// from it.
PELDOR_RECORD(Alarm, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct AlarmManager {
  // Self comes from the reference that accompanies an object in an answer and not from one of its
  // properties, so it is filled even when no property was asked for.
  types::ManagedObjectReference Self;

  // Hands out Self without copying it. The result is valid as long as the record lives and shows
  // later changes to Self; code that keeps it longer has to take a copy.
  const types::ManagedObjectReference& Reference() const { return Self; }
};
// The tag is empty because Self has no property path. Compare the fields that do, such as
// CertificateInfo with its path certificateInfo.
PELDOR_RECORD(AlarmManager, "mo", PELDOR_FIELD(Self, ""))

struct AuthorizationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(AuthorizationManager, "mo", PELDOR_FIELD(Self, ""))

struct CertificateManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(CertificateManager, "mo", PELDOR_FIELD(Self, ""))

struct ClusterZelmManager : ExtensibleManagedObject {};
PELDOR_RECORD(ClusterZelmManager, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct Profile {
  // Base of ClusterProfile and HostProfile. Copying one of those into a Profile loses the C++ type
  // but no data, as neither adds a field; the kind can still be read from the type part of Self.
  types::ManagedObjectReference Self;

  // Not virtual, and it need not be: called on a ClusterProfile it returns the Self that the
  // object inherited from here.
  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(Profile, "mo", PELDOR_FIELD(Self, ""))

struct ClusterProfile : Profile {};
// Do not declare Self again in a derived record. It would hide the one of Profile, and Reference()
// would go on returning the inherited one while code that names Self sees the new one.
PELDOR_RECORD(ClusterProfile, "mo", PELDOR_BASE(Profile, ""))

struct ProfileManager {
  // Base of ClusterProfileManager and HostProfileManager. The records have no virtual destructor,
  // so a derived one made with new must not be deleted through a pointer to this type. A
  // std::shared_ptr created from the derived type remembers the right deleter.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ProfileManager, "mo", PELDOR_FIELD(Self, ""))

struct ClusterProfileManager : ProfileManager {};
// A base class must be complete where it is derived from, so ProfileManager stands above this
// record. That is why bases interrupt the otherwise mostly alphabetical order; sorting the structs
// strictly by name would not compile.
PELDOR_RECORD(ClusterProfileManager, "mo", PELDOR_BASE(ProfileManager, ""))

struct ManagedObjectView {
  // Base of ContainerView, InventoryView and ListView. The separate record View further down is
  // not related to it, so none of these three converts to View.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ManagedObjectView, "mo", PELDOR_FIELD(Self, ""))

struct ContainerView : ManagedObjectView {};
PELDOR_RECORD(ContainerView, "mo", PELDOR_BASE(ManagedObjectView, ""))

struct CryptoManager {
  // Root of a small tree: CryptoManagerHost and CryptoManagerKmip derive from it directly,
  // CryptoManagerHostKMS through CryptoManagerHost. A field added here appears in all four records
  // once it has its PELDOR_FIELD.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(CryptoManager, "mo", PELDOR_FIELD(Self, ""))

struct CryptoManagerHost : CryptoManager {};
PELDOR_RECORD(CryptoManagerHost, "mo", PELDOR_BASE(CryptoManager, ""))

struct CryptoManagerHostKMS : CryptoManagerHost {};
// Names the direct base and not the root. Self is reached in two steps, from CryptoManagerHostKMS
// to CryptoManagerHost and from there to CryptoManager; naming CryptoManager here would skip
// whatever the middle record may gain later.
PELDOR_RECORD(CryptoManagerHostKMS, "mo", PELDOR_BASE(CryptoManagerHost, ""))

struct CryptoManagerKmip : CryptoManager {};
// A sibling of CryptoManagerHost, so it can be passed where a CryptoManager is expected but not
// where a CryptoManagerHost is.
PELDOR_RECORD(CryptoManagerKmip, "mo", PELDOR_BASE(CryptoManager, ""))

struct CustomFieldsManager {
  // Without property fields a loaded record tells which object it is and nothing more. To keep a
  // property, add a field of a fitting type and a PELDOR_FIELD with its path; the field alone
  // would stay at its default, because the loader works from the descriptor.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(CustomFieldsManager, "mo", PELDOR_FIELD(Self, ""))

struct CustomizationSpecManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(CustomizationSpecManager, "mo", PELDOR_FIELD(Self, ""))

struct DatastoreNamespaceManager {
  // Records of this shape are aggregates and can be made directly from a reference in braces.
  // Adding a constructor or a private member would end that.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(DatastoreNamespaceManager, "mo", PELDOR_FIELD(Self, ""))

struct DiagnosticManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(DiagnosticManager, "mo", PELDOR_FIELD(Self, ""))

struct DistributedVirtualSwitchManager {
  // The record of the manager, not of a switch. The switches are objects of the kind
  // DistributedVirtualSwitch, whose record is not one of those declared here.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(DistributedVirtualSwitchManager, "mo", PELDOR_FIELD(Self, ""))

struct EnvironmentBrowser {
  // The loader accepts a virtual machine whose environmentBrowser property is reported missing, so
  // code that goes from a machine to its browser has to be ready for having no reference.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(EnvironmentBrowser, "mo", PELDOR_FIELD(Self, ""))

struct EventManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(EventManager, "mo", PELDOR_FIELD(Self, ""))

struct ExtensionManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ExtensionManager, "mo", PELDOR_FIELD(Self, ""))

struct FailoverClusterConfigurator {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(FailoverClusterConfigurator, "mo", PELDOR_FIELD(Self, ""))

struct FailoverClusterManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(FailoverClusterManager, "mo", PELDOR_FIELD(Self, ""))

struct FileManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(FileManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestAliasManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestAliasManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestAuthManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestAuthManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestFileManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestFileManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestOperationsManager {
  // There are no fields for the managers of guest files, processes, accounts, aliases or the
  // Windows registry. Those are records of their own in this header, and loading this one does not
  // provide their references.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestOperationsManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestProcessManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestProcessManager, "mo", PELDOR_FIELD(Self, ""))

struct GuestWindowsRegistryManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(GuestWindowsRegistryManager, "mo", PELDOR_FIELD(Self, ""))

struct HealthUpdateManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HealthUpdateManager, "mo", PELDOR_FIELD(Self, ""))

struct HostAccessManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostAccessManager, "mo", PELDOR_FIELD(Self, ""))

struct HostAuthenticationStore {
  // Base of HostDirectoryStore and HostLocalAuthentication. It is also listed as a kind of its
  // own, so an object reported under exactly this name has a record too.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostAuthenticationStore, "mo", PELDOR_FIELD(Self, ""))

struct HostDirectoryStore : HostAuthenticationStore {};
PELDOR_RECORD(HostDirectoryStore, "mo", PELDOR_BASE(HostAuthenticationStore, ""))

struct HostActiveDirectoryAuthentication : HostDirectoryStore {};
// The end of a chain of three: this record is a HostDirectoryStore, which is a
// HostAuthenticationStore, where Self is declared. Each link names just the one above it.
PELDOR_RECORD(HostActiveDirectoryAuthentication, "mo", PELDOR_BASE(HostDirectoryStore, ""))

struct HostAssignableHardwareManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostAssignableHardwareManager, "mo", PELDOR_FIELD(Self, ""))

struct HostAuthenticationManager {
  // Despite the similar name this is no HostAuthenticationStore and shares no base with one; the
  // two cannot stand in for each other.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostAuthenticationManager, "mo", PELDOR_FIELD(Self, ""))

struct HostAutoStartManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostAutoStartManager, "mo", PELDOR_FIELD(Self, ""))

struct HostBootDeviceSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostBootDeviceSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostCacheConfigurationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostCacheConfigurationManager, "mo", PELDOR_FIELD(Self, ""))

struct HostCertificateManager {
  types::ManagedObjectReference Self;
  // Held by value and not as an optional. When the property was not part of the answer the field
  // holds its default, and the record alone cannot tell that apart from a service that sent empty
  // information.
  types::HostCertificateManagerCertificateInfo CertificateInfo;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
// The tag and not the field name carries the path. The field may be renamed with its PELDOR_FIELD,
// but certificateInfo has to stay exactly as the service spells it, lower-case first letter
// included.
PELDOR_RECORD(HostCertificateManager, "mo", PELDOR_FIELD(Self, ""),
              PELDOR_FIELD(CertificateInfo, R"(mo:"certificateInfo")"))

struct HostCpuSchedulerSystem : ExtensibleManagedObject {};
PELDOR_RECORD(HostCpuSchedulerSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostDatastoreBrowser {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostDatastoreBrowser, "mo", PELDOR_FIELD(Self, ""))

struct HostDatastoreSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostDatastoreSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostDateTimeSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostDateTimeSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostDiagnosticSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostDiagnosticSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostQbxAgentHostManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostQbxAgentHostManager, "mo", PELDOR_FIELD(Self, ""))

struct HostFirewallSystem : ExtensibleManagedObject {
  // Optional, so a record without firewall information is distinct from one whose information is
  // empty. Check has_value() before reading it.
  std::optional<types::HostFirewallInfo> FirewallInfo;
};
// The struct name doubles as the kind: asking the loader's type table for HostFirewallSystem finds
// this record. Renaming the struct would make the kind unknown to it. The base is given first,
// then the record's own field.
PELDOR_RECORD(HostFirewallSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""),
              PELDOR_FIELD(FirewallInfo, R"(mo:"firewallInfo")"))

struct HostFirmwareSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostFirmwareSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostGraphicsManager : ExtensibleManagedObject {};
PELDOR_RECORD(HostGraphicsManager, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostHealthStatusSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostHealthStatusSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostImageConfigManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostImageConfigManager, "mo", PELDOR_FIELD(Self, ""))

struct HostKernelModuleSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostKernelModuleSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostLocalAccountManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostLocalAccountManager, "mo", PELDOR_FIELD(Self, ""))

struct HostLocalAuthentication : HostAuthenticationStore {};
// HostLocalAuthentication and HostDirectoryStore are siblings: each is a HostAuthenticationStore,
// but neither converts to the other.
PELDOR_RECORD(HostLocalAuthentication, "mo", PELDOR_BASE(HostAuthenticationStore, ""))

struct HostMemorySystem : ExtensibleManagedObject {};
// HostMemorySystem and HostNetworkSystem have the same members, yet they are separate types with
// separate descriptors. Replacing them with one alias would make two kinds indistinguishable to
// the registry.
PELDOR_RECORD(HostMemorySystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostNetworkSystem : ExtensibleManagedObject {};
PELDOR_RECORD(HostNetworkSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostNvdimmSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostNvdimmSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostPatchManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostPatchManager, "mo", PELDOR_FIELD(Self, ""))

struct HostPciPassthruSystem : ExtensibleManagedObject {};
PELDOR_RECORD(HostPciPassthruSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostPowerSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostPowerSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostProfile : Profile {};
// HostProfile and ClusterProfile both bind to a const Profile&, so a function that needs just the
// reference can take the base and serve either one.
PELDOR_RECORD(HostProfile, "mo", PELDOR_BASE(Profile, ""))

struct HostProfileManager : ProfileManager {};
PELDOR_RECORD(HostProfileManager, "mo", PELDOR_BASE(ProfileManager, ""))

struct HostServiceSystem : ExtensibleManagedObject {
  // A plain value like CertificateInfo above, so a default-constructed record already has a
  // ServiceInfo to look into; that it exists does not show that the property was read.
  types::HostServiceInfo ServiceInfo;
};
// The path is relative to the object itself. It is serviceInfo and does not start with the host
// that the service system belongs to.
PELDOR_RECORD(HostServiceSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""),
              PELDOR_FIELD(ServiceInfo, R"(mo:"serviceInfo")"))

struct HostSnmpSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostSnmpSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostSpecificationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostSpecificationManager, "mo", PELDOR_FIELD(Self, ""))

struct HostStorageSystem : ExtensibleManagedObject {};
PELDOR_RECORD(HostStorageSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct HostBrisqManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostBrisqManager, "mo", PELDOR_FIELD(Self, ""))

struct HostTravixSystem : ExtensibleManagedObject {};
PELDOR_RECORD(HostTravixSystem, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct QirnObjectManagerBase {
  // Base of HostQirnObjectManager and SaltrimQirnObjectManager. The second of these is declared
  // far below, near the views, so check there as well before changing this record.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(QirnObjectManagerBase, "mo", PELDOR_FIELD(Self, ""))

struct HostQirnObjectManager : QirnObjectManagerBase {};
PELDOR_RECORD(HostQirnObjectManager, "mo", PELDOR_BASE(QirnObjectManagerBase, ""))

struct HostVirtualNicManager : ExtensibleManagedObject {
  // The whole information of the manager in one value. A property with the path info replaces it
  // as a unit, while a longer path that begins with info addresses a member inside it.
  types::HostVirtualNicManagerInfo Info;
};
PELDOR_RECORD(HostVirtualNicManager, "mo", PELDOR_BASE(ExtensibleManagedObject, ""),
              PELDOR_FIELD(Info, R"(mo:"info")"))

struct HostDurvInternalSystem {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(HostDurvInternalSystem, "mo", PELDOR_FIELD(Self, ""))

struct HostDurvSystem {
  types::ManagedObjectReference Self;
  // A property field in a record without a base: this kind has its own Self and Reference() and
  // does not derive from ExtensibleManagedObject as HostServiceSystem does.
  types::DurvHostConfigInfo Config;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
// Both fields are listed in one PELDOR_RECORD. A second one for the same struct would describe it
// twice, so a further field belongs in this argument list.
PELDOR_RECORD(HostDurvSystem, "mo", PELDOR_FIELD(Self, ""), PELDOR_FIELD(Config, R"(mo:"config")"))

struct HttpTrelvLease {
  types::ManagedObjectReference Self;
  // Empty until a load supplies the info property. State can be known while this is still empty,
  // so test it separately and do not infer it from State.
  std::optional<types::HttpTrelvLeaseInfo> Info;
  types::HttpTrelvLeaseState State;
  // An optional fault, so that having no error differs from an error with empty contents. It is
  // data read from the lease and not a failure of the load; a load can succeed and still fill it.
  std::optional<types::LocalizedMethodFault> Error;
  // The initialiser matters: without it a default-constructed record would hold an indeterminate
  // number here. Zero therefore means either that no progress was made or that the property was
  // not read.
  std::int32_t InitializeProgress = 0;
  // Kept apart from InitializeProgress under its own path, so reading one of the two says nothing
  // about the other, which stays at 0 if it was not requested.
  std::int32_t TransferProgress = 0;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
// Five property fields, each with its own path, can be loaded separately. Polling state and
// transferProgress alone fills those two and leaves the others of a new record at their defaults.
PELDOR_RECORD(HttpTrelvLease, "mo", PELDOR_FIELD(Self, ""), PELDOR_FIELD(Info, R"(mo:"info")"),
              PELDOR_FIELD(State, R"(mo:"state")"), PELDOR_FIELD(Error, R"(mo:"error")"),
              PELDOR_FIELD(InitializeProgress, R"(mo:"initializeProgress")"),
              PELDOR_FIELD(TransferProgress, R"(mo:"transferProgress")"))

struct InventoryView : ManagedObjectView {};
PELDOR_RECORD(InventoryView, "mo", PELDOR_BASE(ManagedObjectView, ""))

struct IoFilterManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(IoFilterManager, "mo", PELDOR_FIELD(Self, ""))

struct IpPoolManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(IpPoolManager, "mo", PELDOR_FIELD(Self, ""))

struct IscsiManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(IscsiManager, "mo", PELDOR_FIELD(Self, ""))

struct ListView : ManagedObjectView {};
// Adds no field for the objects the view contains. ListView, ContainerView and InventoryView hold
// just the view's reference, so the contents have to be read by other means.
PELDOR_RECORD(ListView, "mo", PELDOR_BASE(ManagedObjectView, ""))

struct LocalizationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(LocalizationManager, "mo", PELDOR_FIELD(Self, ""))

struct MessageBusProxy {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(MessageBusProxy, "mo", PELDOR_FIELD(Self, ""))

struct OptionManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(OptionManager, "mo", PELDOR_FIELD(Self, ""))

struct OverheadMemoryManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(OverheadMemoryManager, "mo", PELDOR_FIELD(Self, ""))

struct OvfManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(OvfManager, "mo", PELDOR_FIELD(Self, ""))

struct PerformanceManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(PerformanceManager, "mo", PELDOR_FIELD(Self, ""))

struct ProfileComplianceManager {
  // Shares nothing with Profile or ProfileManager in C++ terms; it converts to neither.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ProfileComplianceManager, "mo", PELDOR_FIELD(Self, ""))

struct PropertyCollector {
  // Answers of a property collector are what the loader turns into records. The record of the
  // collector itself is no exception to the pattern and keeps just its reference.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(PropertyCollector, "mo", PELDOR_FIELD(Self, ""))

struct PropertyFilter {
  // A record does not own the remote object. It has no destructor of its own, so letting a
  // PropertyFilter go out of scope frees local memory and leaves the filter on the service alone;
  // the same holds for views and leases.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(PropertyFilter, "mo", PELDOR_FIELD(Self, ""))

struct ResourcePlanningManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ResourcePlanningManager, "mo", PELDOR_FIELD(Self, ""))

struct ScheduledTask : ExtensibleManagedObject {};
// The scheduled task derives from ExtensibleManagedObject while its manager below stands alone.
// The same split separates Task from TaskManager.
PELDOR_RECORD(ScheduledTask, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct ScheduledTaskManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ScheduledTaskManager, "mo", PELDOR_FIELD(Self, ""))

struct SearchIndex {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(SearchIndex, "mo", PELDOR_FIELD(Self, ""))

struct ServiceInstance {
  // Keeps the reference and none of the properties of the service, so the references of the
  // various managers cannot be taken from this record.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ServiceInstance, "mo", PELDOR_FIELD(Self, ""))

struct ServiceManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ServiceManager, "mo", PELDOR_FIELD(Self, ""))

struct SimpleCommand {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(SimpleCommand, "mo", PELDOR_FIELD(Self, ""))

struct SiteInfoManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(SiteInfoManager, "mo", PELDOR_FIELD(Self, ""))

struct StorageQueryManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(StorageQueryManager, "mo", PELDOR_FIELD(Self, ""))

struct StorageResourceManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(StorageResourceManager, "mo", PELDOR_FIELD(Self, ""))

struct Task : ExtensibleManagedObject {};
// Adds no field for the state, progress or result of the task. A caller that waits for a task
// needs to read these properties elsewhere, since a loaded Task says nothing about whether it has
// finished.
PELDOR_RECORD(Task, "mo", PELDOR_BASE(ExtensibleManagedObject, ""))

struct TaskManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(TaskManager, "mo", PELDOR_FIELD(Self, ""))

struct TenantTenantManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(TenantTenantManager, "mo", PELDOR_FIELD(Self, ""))

struct UserDirectory {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(UserDirectory, "mo", PELDOR_FIELD(Self, ""))

struct SaltrimQirnObjectManager : QirnObjectManagerBase {};
// The second record built on QirnObjectManagerBase. It adds nothing to it and differs from
// HostQirnObjectManager in type and kind alone.
PELDOR_RECORD(SaltrimQirnObjectManager, "mo", PELDOR_BASE(QirnObjectManagerBase, ""))

struct View {
  // Stands alone although its name suggests a base: the container, inventory and list views derive
  // from ManagedObjectView. Code meant for those has to take a ManagedObjectView.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(View, "mo", PELDOR_FIELD(Self, ""))

struct ViewManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(ViewManager, "mo", PELDOR_FIELD(Self, ""))

struct VirtualDiskManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(VirtualDiskManager, "mo", PELDOR_FIELD(Self, ""))

struct VirtualMachineCompatibilityChecker {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(VirtualMachineCompatibilityChecker, "mo", PELDOR_FIELD(Self, ""))

struct VirtualMachineGuestCustomizationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(VirtualMachineGuestCustomizationManager, "mo", PELDOR_FIELD(Self, ""))

struct VirtualMachineProvisioningChecker {
  // VirtualMachineCompatibilityChecker and this record look alike but have no common base, so code
  // that should handle both needs a template or two overloads.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(VirtualMachineProvisioningChecker, "mo", PELDOR_FIELD(Self, ""))

struct VirtualMachineSnapshot : ExtensibleManagedObject {
  // Held by value, so each copy of a snapshot record copies the complete machine configuration.
  // Pass the record by reference where the copy is not needed.
  types::VirtualMachineConfigInfo Config;
  // References to the direct children and not their records. Walking a snapshot tree means loading
  // each child in turn. An empty list stands for a snapshot without children and equally for a
  // property that was not read.
  std::vector<types::ManagedObjectReference> ChildSnapshot;
  // Not optional: if the property was not read, this is a default-constructed reference. Compare
  // it with one before using it as a target.
  types::ManagedObjectReference Vm;
};
// The base comes first, followed by three properties of different shapes: a record, a list and a
// single reference. The tags differ from the field names in the first letter, as in childSnapshot
// for ChildSnapshot.
PELDOR_RECORD(VirtualMachineSnapshot, "mo", PELDOR_BASE(ExtensibleManagedObject, ""),
              PELDOR_FIELD(Config, R"(mo:"config")"),
              PELDOR_FIELD(ChildSnapshot, R"(mo:"childSnapshot")"), PELDOR_FIELD(Vm, R"(mo:"vm")"))

struct VirtualizationManager {
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(VirtualizationManager, "mo", PELDOR_FIELD(Self, ""))

struct DurvUpgradeSystem {
  // The last record of the header. One declared after it also needs a line in the list below,
  // where the line that is now last must then get a continuing backslash.
  types::ManagedObjectReference Self;

  const types::ManagedObjectReference& Reference() const { return Self; }
};
PELDOR_RECORD(DurvUpgradeSystem, "mo", PELDOR_FIELD(Self, ""))

}  // namespace peldor::torvane::dal25::mo

// The records declared here, for the kind registry (their descriptors are built there).
#define PELDOR_DAL25_MO_MANAGERS(X)                                        \
  X(::peldor::torvane::dal25::mo::Alarm)                                   \
  X(::peldor::torvane::dal25::mo::AlarmManager)                            \
  X(::peldor::torvane::dal25::mo::AuthorizationManager)                    \
  X(::peldor::torvane::dal25::mo::CertificateManager)                      \
  X(::peldor::torvane::dal25::mo::ClusterZelmManager)                      \
  X(::peldor::torvane::dal25::mo::Profile)                                 \
  X(::peldor::torvane::dal25::mo::ClusterProfile)                          \
  X(::peldor::torvane::dal25::mo::ProfileManager)                          \
  X(::peldor::torvane::dal25::mo::ClusterProfileManager)                   \
  X(::peldor::torvane::dal25::mo::ManagedObjectView)                       \
  X(::peldor::torvane::dal25::mo::ContainerView)                           \
  X(::peldor::torvane::dal25::mo::CryptoManager)                           \
  X(::peldor::torvane::dal25::mo::CryptoManagerHost)                       \
  X(::peldor::torvane::dal25::mo::CryptoManagerHostKMS)                    \
  X(::peldor::torvane::dal25::mo::CryptoManagerKmip)                       \
  X(::peldor::torvane::dal25::mo::CustomFieldsManager)                     \
  X(::peldor::torvane::dal25::mo::CustomizationSpecManager)                \
  X(::peldor::torvane::dal25::mo::DatastoreNamespaceManager)               \
  X(::peldor::torvane::dal25::mo::DiagnosticManager)                       \
  X(::peldor::torvane::dal25::mo::DistributedVirtualSwitchManager)         \
  X(::peldor::torvane::dal25::mo::EnvironmentBrowser)                      \
  X(::peldor::torvane::dal25::mo::EventManager)                            \
  X(::peldor::torvane::dal25::mo::ExtensionManager)                        \
  X(::peldor::torvane::dal25::mo::FailoverClusterConfigurator)             \
  X(::peldor::torvane::dal25::mo::FailoverClusterManager)                  \
  X(::peldor::torvane::dal25::mo::FileManager)                             \
  X(::peldor::torvane::dal25::mo::GuestAliasManager)                       \
  X(::peldor::torvane::dal25::mo::GuestAuthManager)                        \
  X(::peldor::torvane::dal25::mo::GuestFileManager)                        \
  X(::peldor::torvane::dal25::mo::GuestOperationsManager)                  \
  X(::peldor::torvane::dal25::mo::GuestProcessManager)                     \
  X(::peldor::torvane::dal25::mo::GuestWindowsRegistryManager)             \
  X(::peldor::torvane::dal25::mo::HealthUpdateManager)                     \
  X(::peldor::torvane::dal25::mo::HostAccessManager)                       \
  X(::peldor::torvane::dal25::mo::HostAuthenticationStore)                 \
  X(::peldor::torvane::dal25::mo::HostDirectoryStore)                      \
  X(::peldor::torvane::dal25::mo::HostActiveDirectoryAuthentication)       \
  X(::peldor::torvane::dal25::mo::HostAssignableHardwareManager)           \
  X(::peldor::torvane::dal25::mo::HostAuthenticationManager)               \
  X(::peldor::torvane::dal25::mo::HostAutoStartManager)                    \
  X(::peldor::torvane::dal25::mo::HostBootDeviceSystem)                    \
  X(::peldor::torvane::dal25::mo::HostCacheConfigurationManager)           \
  X(::peldor::torvane::dal25::mo::HostCertificateManager)                  \
  X(::peldor::torvane::dal25::mo::HostCpuSchedulerSystem)                  \
  X(::peldor::torvane::dal25::mo::HostDatastoreBrowser)                    \
  X(::peldor::torvane::dal25::mo::HostDatastoreSystem)                     \
  X(::peldor::torvane::dal25::mo::HostDateTimeSystem)                      \
  X(::peldor::torvane::dal25::mo::HostDiagnosticSystem)                    \
  X(::peldor::torvane::dal25::mo::HostQbxAgentHostManager)                 \
  X(::peldor::torvane::dal25::mo::HostFirewallSystem)                      \
  X(::peldor::torvane::dal25::mo::HostFirmwareSystem)                      \
  X(::peldor::torvane::dal25::mo::HostGraphicsManager)                     \
  X(::peldor::torvane::dal25::mo::HostHealthStatusSystem)                  \
  X(::peldor::torvane::dal25::mo::HostImageConfigManager)                  \
  X(::peldor::torvane::dal25::mo::HostKernelModuleSystem)                  \
  X(::peldor::torvane::dal25::mo::HostLocalAccountManager)                 \
  X(::peldor::torvane::dal25::mo::HostLocalAuthentication)                 \
  X(::peldor::torvane::dal25::mo::HostMemorySystem)                        \
  X(::peldor::torvane::dal25::mo::HostNetworkSystem)                       \
  X(::peldor::torvane::dal25::mo::HostNvdimmSystem)                        \
  X(::peldor::torvane::dal25::mo::HostPatchManager)                        \
  X(::peldor::torvane::dal25::mo::HostPciPassthruSystem)                   \
  X(::peldor::torvane::dal25::mo::HostPowerSystem)                         \
  X(::peldor::torvane::dal25::mo::HostProfile)                             \
  X(::peldor::torvane::dal25::mo::HostProfileManager)                      \
  X(::peldor::torvane::dal25::mo::HostServiceSystem)                       \
  X(::peldor::torvane::dal25::mo::HostSnmpSystem)                          \
  X(::peldor::torvane::dal25::mo::HostSpecificationManager)                \
  X(::peldor::torvane::dal25::mo::HostStorageSystem)                       \
  X(::peldor::torvane::dal25::mo::HostBrisqManager)                        \
  X(::peldor::torvane::dal25::mo::HostTravixSystem)                        \
  X(::peldor::torvane::dal25::mo::QirnObjectManagerBase)                   \
  X(::peldor::torvane::dal25::mo::HostQirnObjectManager)                   \
  X(::peldor::torvane::dal25::mo::HostVirtualNicManager)                   \
  X(::peldor::torvane::dal25::mo::HostDurvInternalSystem)                  \
  X(::peldor::torvane::dal25::mo::HostDurvSystem)                          \
  X(::peldor::torvane::dal25::mo::HttpTrelvLease)                          \
  X(::peldor::torvane::dal25::mo::InventoryView)                           \
  X(::peldor::torvane::dal25::mo::IoFilterManager)                         \
  X(::peldor::torvane::dal25::mo::IpPoolManager)                           \
  X(::peldor::torvane::dal25::mo::IscsiManager)                            \
  X(::peldor::torvane::dal25::mo::ListView)                                \
  X(::peldor::torvane::dal25::mo::LocalizationManager)                     \
  X(::peldor::torvane::dal25::mo::MessageBusProxy)                         \
  X(::peldor::torvane::dal25::mo::OptionManager)                           \
  X(::peldor::torvane::dal25::mo::OverheadMemoryManager)                   \
  X(::peldor::torvane::dal25::mo::OvfManager)                              \
  X(::peldor::torvane::dal25::mo::PerformanceManager)                      \
  X(::peldor::torvane::dal25::mo::ProfileComplianceManager)                \
  X(::peldor::torvane::dal25::mo::PropertyCollector)                       \
  X(::peldor::torvane::dal25::mo::PropertyFilter)                          \
  X(::peldor::torvane::dal25::mo::ResourcePlanningManager)                 \
  X(::peldor::torvane::dal25::mo::ScheduledTask)                           \
  X(::peldor::torvane::dal25::mo::ScheduledTaskManager)                    \
  X(::peldor::torvane::dal25::mo::SearchIndex)                             \
  X(::peldor::torvane::dal25::mo::ServiceInstance)                         \
  X(::peldor::torvane::dal25::mo::ServiceManager)                          \
  X(::peldor::torvane::dal25::mo::SimpleCommand)                           \
  X(::peldor::torvane::dal25::mo::SiteInfoManager)                         \
  X(::peldor::torvane::dal25::mo::StorageQueryManager)                     \
  X(::peldor::torvane::dal25::mo::StorageResourceManager)                  \
  X(::peldor::torvane::dal25::mo::Task)                                    \
  X(::peldor::torvane::dal25::mo::TaskManager)                             \
  X(::peldor::torvane::dal25::mo::TenantTenantManager)                     \
  X(::peldor::torvane::dal25::mo::UserDirectory)                           \
  X(::peldor::torvane::dal25::mo::SaltrimQirnObjectManager)                \
  X(::peldor::torvane::dal25::mo::View)                                    \
  X(::peldor::torvane::dal25::mo::ViewManager)                             \
  X(::peldor::torvane::dal25::mo::VirtualDiskManager)                      \
  X(::peldor::torvane::dal25::mo::VirtualMachineCompatibilityChecker)      \
  X(::peldor::torvane::dal25::mo::VirtualMachineGuestCustomizationManager) \
  X(::peldor::torvane::dal25::mo::VirtualMachineProvisioningChecker)       \
  X(::peldor::torvane::dal25::mo::VirtualMachineSnapshot)                  \
  X(::peldor::torvane::dal25::mo::VirtualizationManager)                   \
  X(::peldor::torvane::dal25::mo::DurvUpgradeSystem)
// Applies the macro from extern.h to every record of the list. This happens outside the
// namespaces, which is why the names are fully qualified and begin with a double colon. The
// registry can hand another macro to the same list, so declarations and descriptors stay in step.
// The list follows the order of the structs; keeping to that order makes an omission easy to spot.
PELDOR_DAL25_MO_MANAGERS(PELDOR_DAL25_EXTERN)
