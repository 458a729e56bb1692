// How the registry's parts add their records (registry.cc and the register_*.cc files, one per
// group of record headers: each builds the descriptors of its group, which the headers declare
// extern). Only the registry includes this.
#pragma once

#include <memory>
#include <string_view>

#include "base/reflect/registry.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"

namespace peldor::torvane::dal25::types::registry {

// Registers `t` under its declared name, or under `name` when one is given.
void Add(const base::reflect::Type* t, std::string_view name = {});

// A polymorphic family: interface I is satisfied by references to Base and to each Member, and
// Base is registered also as "Base" followed by its name.
template <class I, class Base, class... Member>
void AddFamily() {
  const base::reflect::Type* base = base::reflect::TypeOf<Base>();
  Add(base, "Base" + base->name);
  base::reflect::RegisterImplementer<I, Base>(/*by_reference=*/true);
  (base::reflect::RegisterImplementer<I, Member>(/*by_reference=*/true), ...);
}

// More members of the family of interface I (AddFamily made it).
template <class I, class... Member>
void AddMembers() {
  (base::reflect::RegisterImplementer<I, Member>(/*by_reference=*/true), ...);
}

void AddCoreTypes();
void AddPropertyCollectorTypes();
void AddEventTypes();
void AddHostTypes();
void AddVmAndNetworkTypes();
void AddComputeTypes();
void AddDeviceTypes();
void AddHostRecordTypes();
void AddSpecTypes();

}  // namespace peldor::torvane::dal25::types::registry

// Registers record T under its name.
#define PELDOR_DAL25_REGISTER(T) \
  ::peldor::torvane::dal25::types::registry::Add(::peldor::base::reflect::TypeOf<T>());
