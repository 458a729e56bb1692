/*
 * Instantiates the descriptors of the inventory kinds, their two base records and four collector
 * and session kinds, then hands those descriptors to the registry. AddEntities is the first of the
 * four steps Fill runs. Being added here does not make a kind an entity; that depends on the
 * separate set in Fill.
 */
#include "torvane/dal25/mo/collectors.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/mo/kinds_internal.h"
#include "torvane/dal25/types/extern.h"

// The macro is used at global scope, so each kind is spelled in full from the leading colons.
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ExtensibleManagedObject)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ManagedEntity)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ComputeResource)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ClusterComputeResource)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Datacenter)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Datastore)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Network)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DistributedVirtualPortgroup)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::DistributedVirtualSwitch)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::Folder)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HostSystem)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::OpaqueNetwork)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::ResourcePool)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::StoragePod)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualApp)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::VirtualMachine)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::TuvoraDistributedVirtualSwitch)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::HistoryCollector)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::EventHistoryCollector)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::SessionManager)
PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::mo::TaskHistoryCollector)

namespace peldor::torvane::dal25::mo::kinds {

// Passes 21 kinds: the 15 in Fill's entity set, the two bases and four others such as
// SessionManager. A new entity kind needs a macro line above, an entry in this list and an entry
// in Fill's set; without the last, GetManagedEntity returns nullptr for its records.
void AddEntities() {
  Add<ExtensibleManagedObject, ManagedEntity, ComputeResource, ClusterComputeResource, Datacenter,
      Datastore, Network, DistributedVirtualPortgroup, DistributedVirtualSwitch, Folder, HostSystem,
      OpaqueNetwork, ResourcePool, StoragePod, VirtualApp, VirtualMachine,
      TuvoraDistributedVirtualSwitch, HistoryCollector, EventHistoryCollector, SessionManager,
      TaskHistoryCollector>();
}

}  // namespace peldor::torvane::dal25::mo::kinds
