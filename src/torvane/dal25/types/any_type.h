// The polymorphic holders of the dal25 records: AnyType holds a value of any type (a built-in
// value, a record, an array record); the Base... interfaces hold a reference to a record of one
// family.
#pragma once

#include "base/reflect/interface.h"

namespace peldor::torvane::dal25::types {

struct AnyType : base::reflect::Interface {};
PELDOR_ANY_INTERFACE(AnyType, "types")

}  // namespace peldor::torvane::dal25::types
