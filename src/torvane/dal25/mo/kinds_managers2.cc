/*
 * Instantiates the descriptors of the second group of service kinds, nearly all of them host
 * subsystems such as networking, storage, firewall and power, and adds them to the kind registry.
 * Once AddManagers2 has run, a reference whose type is "HostNetworkSystem" can be resolved to its
 * record by name. The function is one step of Fill and relies on that one-time call, because the
 * map it writes to has no lock of its own.
 */
#include "torvane/dal25/mo/kinds_internal.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/extern.h"

// Keeping this group's 38 descriptors in their own source file spreads the template work over
// several compilations. A kind belongs to one group; moving it to another means moving both its
// macro line and its entry in the list below, so that the descriptor and its registration stay
// together.
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostAutoStartManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostBootDeviceSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostCacheConfigurationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostCertificateManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostCpuSchedulerSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDatastoreBrowser)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDatastoreSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDateTimeSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDiagnosticSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostQbxAgentHostManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostFirewallSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostFirmwareSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostGraphicsManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostHealthStatusSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostImageConfigManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostKernelModuleSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostLocalAccountManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostLocalAuthentication)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostMemorySystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostNetworkSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostNvdimmSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostPatchManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostPciPassthruSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostPowerSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostProfile)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostProfileManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostServiceSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostSnmpSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostSpecificationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostStorageSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostBrisqManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostTravixSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::QirnObjectManagerBase)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostQirnObjectManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostVirtualNicManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDurvInternalSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostDurvSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HttpTrelvLease)

namespace peldor::torvane::dal25::mo::kinds {

// Each name in the list becomes one map entry, 38 in all, and the descriptor's name is the key
// that KindType later matches exactly. Base records are listed as well as the kinds with longer
// names: QirnObjectManagerBase has its own entry beside HostQirnObjectManager. None of these kinds
// is in Fill's entity set, so IsManagedEntity is false for HostProfile and the rest even though
// KindType finds them.
void AddManagers2() {
  Add<HostAutoStartManager, HostBootDeviceSystem, HostCacheConfigurationManager,
      HostCertificateManager, HostCpuSchedulerSystem, HostDatastoreBrowser, HostDatastoreSystem,
      HostDateTimeSystem, HostDiagnosticSystem, HostQbxAgentHostManager, HostFirewallSystem,
      HostFirmwareSystem, HostGraphicsManager, HostHealthStatusSystem, HostImageConfigManager,
      HostKernelModuleSystem, HostLocalAccountManager, HostLocalAuthentication, HostMemorySystem,
      HostNetworkSystem, HostNvdimmSystem, HostPatchManager, HostPciPassthruSystem, HostPowerSystem,
      HostProfile, HostProfileManager, HostServiceSystem, HostSnmpSystem, HostSpecificationManager,
      HostStorageSystem, HostBrisqManager, HostTravixSystem, QirnObjectManagerBase,
      HostQirnObjectManager, HostVirtualNicManager, HostDurvInternalSystem, HostDurvSystem,
      HttpTrelvLease>();
}

}  // namespace peldor::torvane::dal25::mo::kinds
