/*
 * Keeps a map from kind name to type record and a set of the records that count as entities. Fill
 * populates both in one pass, run a single time by call_once, and the lookups then read them
 * without a lock, so registration must finish before the first lookup. Entity checks compare
 * record addresses, not names.
 */
#include "torvane/dal25/mo/kinds.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "torvane/dal25/mo/kinds_internal.h"
#include "torvane/dal25/types/held.h"

namespace peldor::torvane::dal25::mo {
namespace {

namespace reflect = base::reflect;

// The transparent std::less<> lets KindType search with a string_view without building a
// std::string.
std::map<std::string, const reflect::Type*, std::less<>>& Registry() {
  static std::map<std::string, const reflect::Type*, std::less<>> registry;
  return registry;
}

std::set<const reflect::Type*>& EntityKinds() {
  static std::set<const reflect::Type*> kinds;
  return kinds;
}

void Fill() {
  kinds::AddEntities();
  kinds::AddManagers1();
  kinds::AddManagers2();
  kinds::AddManagers3();
  // ManagedEntity and ExtensibleManagedObject are registered by AddEntities but left out here, so
  // IsManagedEntity answers false for them.
  EntityKinds() = {reflect::TypeOf<ComputeResource>(),
                   reflect::TypeOf<Datacenter>(),
                   reflect::TypeOf<Datastore>(),
                   reflect::TypeOf<DistributedVirtualSwitch>(),
                   reflect::TypeOf<DistributedVirtualPortgroup>(),
                   reflect::TypeOf<Folder>(),
                   reflect::TypeOf<HostSystem>(),
                   reflect::TypeOf<Network>(),
                   reflect::TypeOf<ResourcePool>(),
                   reflect::TypeOf<VirtualMachine>(),
                   reflect::TypeOf<ClusterComputeResource>(),
                   reflect::TypeOf<StoragePod>(),
                   reflect::TypeOf<VirtualApp>(),
                   reflect::TypeOf<OpaqueNetwork>(),
                   reflect::TypeOf<TuvoraDistributedVirtualSwitch>()};
}

}  // namespace

namespace kinds {

// The key is the record's own name, so a second record with the same name replaces the first.
void Add(const reflect::Type* t) { Registry()[t->name] = t; }

}  // namespace kinds

void RegisterKinds() {
  static std::once_flag once;
  std::call_once(once, Fill);
}

const reflect::Type* KindType(std::string_view kind) {
  auto it = Registry().find(kind);
  return it == Registry().end() ? nullptr : it->second;
}

// Strips any depth of pointer first, so a reference to a HostSystem counts like the record itself;
// a null type ends the loop and is not in the set.
bool IsManagedEntity(const reflect::Type* t) {
  while (t != nullptr && t->kind == reflect::Kind::kPtr) t = t->elem;
  return EntityKinds().contains(t);
}

const ManagedEntity* GetManagedEntity(const reflect::Interface& held) {
  if (!IsManagedEntity(held.type())) return nullptr;
  return types::PartOf<ManagedEntity>(held);
}

}  // namespace peldor::torvane::dal25::mo
