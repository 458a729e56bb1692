/*
 * Instantiates the descriptors of the first group of service kinds, from alarms, profiles and
 * crypto managers to guest operations and host authentication, and adds them to the kind registry.
 * The work is in two halves that name the same kinds: the macro lines produce the descriptors, and
 * AddManagers1 stores them under their names. Fill calls AddManagers1 after AddEntities, inside
 * call_once, which is what protects the unlocked map while it is written.
 */
#include "torvane/dal25/mo/kinds_internal.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/extern.h"

// These 39 lines and the 39 names in AddManagers1 run in the same order, so the two lists can be
// compared side by side when a kind is added or removed. A macro line alone does not register
// anything: without its entry below, KindType returns nullptr for the kind and the property loader
// reports it as an unknown type.
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Alarm)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::AlarmManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::AuthorizationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CertificateManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ClusterZelmManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Profile)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ClusterProfile)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ProfileManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ClusterProfileManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ManagedObjectView)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ContainerView)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CryptoManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CryptoManagerHost)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CryptoManagerHostKMS)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CryptoManagerKmip)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CustomFieldsManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::CustomizationSpecManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DatastoreNamespaceManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DiagnosticManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DistributedVirtualSwitchManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::EnvironmentBrowser)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::EventManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ExtensionManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::FailoverClusterConfigurator)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::FailoverClusterManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::FileManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestAliasManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestAuthManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestFileManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestOperationsManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestProcessManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::GuestWindowsRegistryManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HealthUpdateManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostAccessManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostAuthenticationStore)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDirectoryStore)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostActiveDirectoryAuthentication)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostAssignableHardwareManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostAuthenticationManager)

namespace peldor::torvane::dal25::mo::kinds {

// Explicit template arguments with no call arguments select the template Add, which folds over the
// list from left to right and calls the plain Add once per kind with that kind's descriptor. The
// order does not affect lookups, since the map is keyed by name: Profile and ClusterProfile get
// separate entries, and neither is found through the other.
void AddManagers1() {
  Add<Alarm, AlarmManager, AuthorizationManager, CertificateManager, ClusterZelmManager, Profile,
      ClusterProfile, ProfileManager, ClusterProfileManager, ManagedObjectView, ContainerView,
      CryptoManager, CryptoManagerHost, CryptoManagerHostKMS, CryptoManagerKmip,
      CustomFieldsManager, CustomizationSpecManager, DatastoreNamespaceManager, DiagnosticManager,
      DistributedVirtualSwitchManager, EnvironmentBrowser, EventManager, ExtensionManager,
      FailoverClusterConfigurator, FailoverClusterManager, FileManager, GuestAliasManager,
      GuestAuthManager, GuestFileManager, GuestOperationsManager, GuestProcessManager,
      GuestWindowsRegistryManager, HealthUpdateManager, HostAccessManager, HostAuthenticationStore,
      HostDirectoryStore, HostActiveDirectoryAuthentication, HostAssignableHardwareManager,
      HostAuthenticationManager>();
}

}  // namespace peldor::torvane::dal25::mo::kinds
