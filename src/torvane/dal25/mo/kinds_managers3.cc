/*
 * Instantiates the descriptors of the last group of service kinds, among them the views, tasks,
 * the property collector and the virtual machine checkers, and adds them to the kind registry.
 * AddManagers3 is the final Add step in Fill; the entity set is assigned right after it. Lookups
 * that start once RegisterKinds has returned therefore see these kinds along with the other
 * groups.
 */
#include "torvane/dal25/mo/kinds_internal.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/extern.h"

// There are 38 kinds here, matched one for one by the list in AddManagers3. The names are
// qualified in full because the macro lines stand outside the namespace, while the list below sits
// inside a nested namespace and can use the short names.
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::InventoryView)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::IoFilterManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::IpPoolManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::IscsiManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ListView)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::LocalizationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::MessageBusProxy)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::OptionManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::OverheadMemoryManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::OvfManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::PerformanceManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ProfileComplianceManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::PropertyCollector)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::PropertyFilter)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ResourcePlanningManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ScheduledTask)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ScheduledTaskManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::SearchIndex)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ServiceInstance)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ServiceManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::SimpleCommand)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::SiteInfoManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::StorageQueryManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::StorageResourceManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Task)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::TaskManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::TenantTenantManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::UserDirectory)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::SaltrimQirnObjectManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::View)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ViewManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualDiskManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualMachineCompatibilityChecker)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualMachineGuestCustomizationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualMachineProvisioningChecker)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualMachineSnapshot)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualizationManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DurvUpgradeSystem)

namespace peldor::torvane::dal25::mo::kinds {

// Registration stores descriptor pointers and creates no managed-object records; the loader makes
// those later, one per object content. The kinds are findable by name but are not entities:
// KindType("Task") gives a record, while IsManagedEntity on that record is false. To add a service
// kind, extend both the macro lines and this list; Fill needs no change unless a new group
// function is introduced.
void AddManagers3() {
  Add<InventoryView, IoFilterManager, IpPoolManager, IscsiManager, ListView, LocalizationManager,
      MessageBusProxy, OptionManager, OverheadMemoryManager, OvfManager, PerformanceManager,
      ProfileComplianceManager, PropertyCollector, PropertyFilter, ResourcePlanningManager,
      ScheduledTask, ScheduledTaskManager, SearchIndex, ServiceInstance, ServiceManager,
      SimpleCommand, SiteInfoManager, StorageQueryManager, StorageResourceManager, Task,
      TaskManager, TenantTenantManager, UserDirectory, SaltrimQirnObjectManager, View, ViewManager,
      VirtualDiskManager, VirtualMachineCompatibilityChecker,
      VirtualMachineGuestCustomizationManager, VirtualMachineProvisioningChecker,
      VirtualMachineSnapshot, VirtualizationManager, DurvUpgradeSystem>();
}

}  // namespace peldor::torvane::dal25::mo::kinds
