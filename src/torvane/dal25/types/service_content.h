// The server's description (AboutInfo) and its service content: the references of the server's
// manager objects, read once from the service instance when a client is made. Plain values.
#pragma once

#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {

// Fourteen strings held by value, so a copy stays valid on its own. ServiceContent embeds one,
// which is why this struct comes before it.
struct AboutInfo {
  std::string Name;
  std::string FullName;
  std::string Vendor;
  // Text, so order it part by part as numbers: as strings, "10.0" sorts before "9.0". The same
  // goes for ApiVersion.
  std::string Version;
  std::string Build;
  // This and LocaleBuild are tagged as omissible yet are plain strings, so an absent value and an
  // empty one cannot be told apart. The same holds for InstanceUuid and the two license product
  // fields.
  std::string LocaleVersion;
  std::string LocaleBuild;
  std::string OsType;
  std::string ProductLineId;
  std::string ApiType;
  // A field apart from Version, with its own element; do not use one in place of the other when
  // choosing behaviour by version.
  std::string ApiVersion;
  // May be empty, so check it before using it as a key: two servers that both leave it out would
  // share the empty string.
  std::string InstanceUuid;
  std::string LicenseProductName;
  std::string LicenseProductVersion;
};
// Pairs each member with its element name, which differs only in the first letter's case. Since
// all members are strings, two swapped tags would compile and quietly exchange the values.
PELDOR_RECORD(AboutInfo, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(FullName, R"(xml:"fullName")"), PELDOR_FIELD(Vendor, R"(xml:"vendor")"),
              PELDOR_FIELD(Version, R"(xml:"version")"), PELDOR_FIELD(Build, R"(xml:"build")"),
              PELDOR_FIELD(LocaleVersion, R"(xml:"localeVersion,omitempty")"),
              PELDOR_FIELD(LocaleBuild, R"(xml:"localeBuild,omitempty")"),
              PELDOR_FIELD(OsType, R"(xml:"osType")"),
              PELDOR_FIELD(ProductLineId, R"(xml:"productLineId")"),
              PELDOR_FIELD(ApiType, R"(xml:"apiType")"),
              PELDOR_FIELD(ApiVersion, R"(xml:"apiVersion")"),
              PELDOR_FIELD(InstanceUuid, R"(xml:"instanceUuid,omitempty")"),
              PELDOR_FIELD(LicenseProductName, R"(xml:"licenseProductName,omitempty")"),
              PELDOR_FIELD(LicenseProductVersion, R"(xml:"licenseProductVersion,omitempty")"))

struct ServiceContent {
  // RootFolder, PropertyCollector and About are the only members that are not optional, and their
  // tags are the only ones without omitempty. Code may use them directly; the rest need a test
  // first.
  ManagedObjectReference RootFolder;
  // Not optional, so the type has no way to show it as absent.
  ManagedObjectReference PropertyCollector;
  // From here on, an empty optional means the server named no such object. Test it before use:
  // dereferencing an empty optional is undefined behaviour, while value() throws
  // std::bad_optional_access.
  std::optional<ManagedObjectReference> ViewManager;
  // Held by value, not as a reference to a server object, so the description is at hand without
  // another request.
  AboutInfo About;
  std::optional<ManagedObjectReference> Setting;
  std::optional<ManagedObjectReference> UserDirectory;
  // Optional like the others, so code that logs in or out through it has to handle a server that
  // gives none.
  std::optional<ManagedObjectReference> SessionManager;
  std::optional<ManagedObjectReference> AuthorizationManager;
  std::optional<ManagedObjectReference> ServiceManager;
  // Each member here has the same C++ type, so passing PerfManager where EventManager is meant
  // compiles; the mistake shows only when the request runs.
  std::optional<ManagedObjectReference> PerfManager;
  std::optional<ManagedObjectReference> ScheduledTaskManager;
  std::optional<ManagedObjectReference> AlarmManager;
  std::optional<ManagedObjectReference> EventManager;
  std::optional<ManagedObjectReference> TaskManager;
  std::optional<ManagedObjectReference> ExtensionManager;
  // Easily mixed up with the two members that follow it closely, GuestCustomizationManager and
  // CustomFieldsManager; each has its own element.
  std::optional<ManagedObjectReference> CustomizationSpecManager;
  std::optional<ManagedObjectReference> GuestCustomizationManager;
  std::optional<ManagedObjectReference> CustomFieldsManager;
  std::optional<ManagedObjectReference> AccountManager;
  std::optional<ManagedObjectReference> DiagnosticManager;
  std::optional<ManagedObjectReference> LicenseManager;
  std::optional<ManagedObjectReference> SearchIndex;
  std::optional<ManagedObjectReference> FileManager;
  std::optional<ManagedObjectReference> DatastoreNamespaceManager;
  // One of two similar names: VirtualDiskManager and VirtualizationManager are separate
  // references, and either can be present without the other.
  std::optional<ManagedObjectReference> VirtualDiskManager;
  std::optional<ManagedObjectReference> VirtualizationManager;
  std::optional<ManagedObjectReference> SnmpSystem;
  // Set independently of VmCompatibilityChecker; finding one says nothing about the other.
  std::optional<ManagedObjectReference> VmProvisioningChecker;
  std::optional<ManagedObjectReference> VmCompatibilityChecker;
  std::optional<ManagedObjectReference> OvfManager;
  std::optional<ManagedObjectReference> IpPoolManager;
  std::optional<ManagedObjectReference> DvSwitchManager;
  std::optional<ManagedObjectReference> HostProfileManager;
  std::optional<ManagedObjectReference> ClusterProfileManager;
  std::optional<ManagedObjectReference> ComplianceManager;
  std::optional<ManagedObjectReference> LocalizationManager;
  // Distinct from StorageQueryManager, the last member, although both names begin alike.
  std::optional<ManagedObjectReference> StorageResourceManager;
  std::optional<ManagedObjectReference> GuestOperationsManager;
  std::optional<ManagedObjectReference> OverheadMemoryManager;
  std::optional<ManagedObjectReference> CertificateManager;
  std::optional<ManagedObjectReference> IoFilterManager;
  std::optional<ManagedObjectReference> QirnObjectManager;
  std::optional<ManagedObjectReference> HostSpecManager;
  std::optional<ManagedObjectReference> CryptoManager;
  std::optional<ManagedObjectReference> HealthUpdateManager;
  // The configurator and the manager on the next line are separate objects; test the one that is
  // about to be used.
  std::optional<ManagedObjectReference> FailoverClusterConfigurator;
  std::optional<ManagedObjectReference> FailoverClusterManager;
  std::optional<ManagedObjectReference> TenantManager;
  std::optional<ManagedObjectReference> SiteInfoManager;
  // A member added after this one also needs an entry in the record below, as std::optional and
  // with omitempty if servers may leave it out. Without the entry it compiles but has no element
  // to be filled from.
  std::optional<ManagedObjectReference> StorageQueryManager;
};
// Entries follow the order of the struct, which makes a forgotten member easy to spot. The
// omitempty tags match the optional members one for one; keep both in step when a member changes
// from required to optional.
PELDOR_RECORD(
    ServiceContent, "types", PELDOR_FIELD(RootFolder, R"(xml:"rootFolder")"),
    PELDOR_FIELD(PropertyCollector, R"(xml:"propertyCollector")"),
    PELDOR_FIELD(ViewManager, R"(xml:"viewManager,omitempty")"),
    PELDOR_FIELD(About, R"(xml:"about")"), PELDOR_FIELD(Setting, R"(xml:"setting,omitempty")"),
    PELDOR_FIELD(UserDirectory, R"(xml:"userDirectory,omitempty")"),
    PELDOR_FIELD(SessionManager, R"(xml:"sessionManager,omitempty")"),
    PELDOR_FIELD(AuthorizationManager, R"(xml:"authorizationManager,omitempty")"),
    PELDOR_FIELD(ServiceManager, R"(xml:"serviceManager,omitempty")"),
    PELDOR_FIELD(PerfManager, R"(xml:"perfManager,omitempty")"),
    PELDOR_FIELD(ScheduledTaskManager, R"(xml:"scheduledTaskManager,omitempty")"),
    PELDOR_FIELD(AlarmManager, R"(xml:"alarmManager,omitempty")"),
    PELDOR_FIELD(EventManager, R"(xml:"eventManager,omitempty")"),
    PELDOR_FIELD(TaskManager, R"(xml:"taskManager,omitempty")"),
    PELDOR_FIELD(ExtensionManager, R"(xml:"extensionManager,omitempty")"),
    PELDOR_FIELD(CustomizationSpecManager, R"(xml:"customizationSpecManager,omitempty")"),
    PELDOR_FIELD(GuestCustomizationManager, R"(xml:"guestCustomizationManager,omitempty")"),
    PELDOR_FIELD(CustomFieldsManager, R"(xml:"customFieldsManager,omitempty")"),
    PELDOR_FIELD(AccountManager, R"(xml:"accountManager,omitempty")"),
    PELDOR_FIELD(DiagnosticManager, R"(xml:"diagnosticManager,omitempty")"),
    PELDOR_FIELD(LicenseManager, R"(xml:"licenseManager,omitempty")"),
    PELDOR_FIELD(SearchIndex, R"(xml:"searchIndex,omitempty")"),
    PELDOR_FIELD(FileManager, R"(xml:"fileManager,omitempty")"),
    PELDOR_FIELD(DatastoreNamespaceManager, R"(xml:"datastoreNamespaceManager,omitempty")"),
    PELDOR_FIELD(VirtualDiskManager, R"(xml:"virtualDiskManager,omitempty")"),
    PELDOR_FIELD(VirtualizationManager, R"(xml:"virtualizationManager,omitempty")"),
    PELDOR_FIELD(SnmpSystem, R"(xml:"snmpSystem,omitempty")"),
    PELDOR_FIELD(VmProvisioningChecker, R"(xml:"vmProvisioningChecker,omitempty")"),
    PELDOR_FIELD(VmCompatibilityChecker, R"(xml:"vmCompatibilityChecker,omitempty")"),
    PELDOR_FIELD(OvfManager, R"(xml:"ovfManager,omitempty")"),
    PELDOR_FIELD(IpPoolManager, R"(xml:"ipPoolManager,omitempty")"),
    PELDOR_FIELD(DvSwitchManager, R"(xml:"dvSwitchManager,omitempty")"),
    PELDOR_FIELD(HostProfileManager, R"(xml:"hostProfileManager,omitempty")"),
    PELDOR_FIELD(ClusterProfileManager, R"(xml:"clusterProfileManager,omitempty")"),
    PELDOR_FIELD(ComplianceManager, R"(xml:"complianceManager,omitempty")"),
    PELDOR_FIELD(LocalizationManager, R"(xml:"localizationManager,omitempty")"),
    PELDOR_FIELD(StorageResourceManager, R"(xml:"storageResourceManager,omitempty")"),
    PELDOR_FIELD(GuestOperationsManager, R"(xml:"guestOperationsManager,omitempty")"),
    PELDOR_FIELD(OverheadMemoryManager, R"(xml:"overheadMemoryManager,omitempty")"),
    PELDOR_FIELD(CertificateManager, R"(xml:"certificateManager,omitempty")"),
    PELDOR_FIELD(IoFilterManager, R"(xml:"ioFilterManager,omitempty")"),
    PELDOR_FIELD(QirnObjectManager, R"(xml:"qirnObjectManager,omitempty")"),
    PELDOR_FIELD(HostSpecManager, R"(xml:"hostSpecManager,omitempty")"),
    PELDOR_FIELD(CryptoManager, R"(xml:"cryptoManager,omitempty")"),
    PELDOR_FIELD(HealthUpdateManager, R"(xml:"healthUpdateManager,omitempty")"),
    PELDOR_FIELD(FailoverClusterConfigurator, R"(xml:"failoverClusterConfigurator,omitempty")"),
    PELDOR_FIELD(FailoverClusterManager, R"(xml:"failoverClusterManager,omitempty")"),
    PELDOR_FIELD(TenantManager, R"(xml:"tenantManager,omitempty")"),
    PELDOR_FIELD(SiteInfoManager, R"(xml:"siteInfoManager,omitempty")"),
    PELDOR_FIELD(StorageQueryManager, R"(xml:"storageQueryManager,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_SERVICE_CONTENT_RECORDS(X) \
  X(::peldor::torvane::dal25::types::AboutInfo) \
  X(::peldor::torvane::dal25::types::ServiceContent)
// Only declares the two descriptors as extern. register_core.cc builds and registers them by way
// of its combined list, so a record added to the list above needs no further change there.
PELDOR_DAL25_SERVICE_CONTENT_RECORDS(PELDOR_DAL25_EXTERN)
