// The kind registry: the managed-object record of every kind of object the management server
// names in its references ("HostSystem", "VirtualMachine", ...), and which kinds are entities.
//
// RegisterKinds fills the registry once, at start-up, before any lookup (the property loader
// calls it too); afterwards it is only read, from any number of threads.
#pragma once

#include <string_view>

#include "base/reflect/interface.h"
#include "base/reflect/type.h"
#include "torvane/dal25/mo/entities.h"

namespace peldor::torvane::dal25::mo {

// Registers every kind; later calls do nothing.
void RegisterKinds();

// The record of a kind, or nullptr when the registry does not hold the kind.
const base::reflect::Type* KindType(std::string_view kind);

// Whether records of type `t` are of one of the 15 entity kinds (the kinds derived from
// ManagedEntity, not ManagedEntity itself).
bool IsManagedEntity(const base::reflect::Type* t);

// The entity part of the record `held` holds (by value or by reference) when it is of an entity
// kind; nullptr otherwise.
const ManagedEntity* GetManagedEntity(const base::reflect::Interface& held);

}  // namespace peldor::torvane::dal25::mo
