// The dal25 type registry: every dal25 record and enumeration under its dal25 type name
// ("ManagedObjectReference", "ArrayOfString"), and under "Base" followed by a record name the
// record standing for the interface of that name ("BaseMethodFault" is MethodFault). "AnyType"
// is not registered. The XML decoder resolves type attributes through Types.
//
// RegisterTypes fills the registry once, at start-up, before any lookup; afterwards the registry
// is only read and lookups may run from any number of threads.
#pragma once

#include <string_view>

#include "base/reflect/type.h"

namespace peldor::torvane::dal25::types {

// Registers the dal25 types and the interface implementers; later calls do nothing.
void RegisterTypes();

// The type registered under `name`, or else under `name` without a leading "dal25:"; nullptr
// when neither is.
const base::reflect::Type* Types(std::string_view name);

}  // namespace peldor::torvane::dal25::types
