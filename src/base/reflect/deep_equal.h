// Deep equality of described values, as Go's reflect.DeepEqual: records field by field (bases
// included), lists and maps element by element, pointers and interface holders by what they
// hold (two nil ones are equal), numbers, booleans and texts by value (a NaN equals nothing).
// A value with a text form (MarshalText) compares by that text; a handle by identity.
#pragma once

#include "base/reflect/type.h"
#include "base/reflect/value.h"

namespace peldor::base::reflect {

// `a` and `b` are objects of type `type`.
bool DeepEqual(const Type* type, const void* a, const void* b);

// Values of different types are never equal.
bool DeepEqual(const Value& a, const Value& b);

}  // namespace peldor::base::reflect
