// The dal25 type registry: every dal25 data record and enumeration under its dal25 type name
// ("ManagedObjectReference", "HostListSummary"), the "ArrayOf" record of each sequence type
// ("ArrayOfString"), and under "Base" followed by a record name the record standing for the
// polymorphic family of that name ("BaseMethodFault" is MethodFault). "AnyType" is not
// registered. The XML decoder resolves type attributes through Types; the families' members are
// registered as held by reference.
//
// RegisterTypes fills the registry once, at start-up, before any lookup; afterwards the registry
// is only read and lookups may run from any number of threads.
#pragma once

#include <functional>
#include <string_view>

#include "base/reflect/type.h"

namespace peldor::torvane::dal25::types {

// Registers the dal25 types and the family members; later calls do nothing.
void RegisterTypes();

// Adds `type` under `name` for packages whose records travel inside dal25 messages; call it at
// start-up, before any lookup, like RegisterTypes.
void AddType(std::string_view name, const base::reflect::Type* type);

// The type registered under `name`, or else under `name` without a leading "dal25:"; nullptr
// when neither is.
const base::reflect::Type* Types(std::string_view name);

// Calls `fn` with every registered name and its type, in name order.
void ForEachType(const std::function<void(std::string_view name, const base::reflect::Type*)>& fn);

}  // namespace peldor::torvane::dal25::types
