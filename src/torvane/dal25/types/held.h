// Reaching a record inside a polymorphic holder by one of its kinds: the held record itself, or
// the base record of that kind it extends at any depth (a NotAuthenticated is a NoPermission).
// References are followed. Read-only; safe wherever the holder may be read.
#pragma once

#include "base/reflect/interface.h"
#include "base/reflect/type.h"
#include "base/reflect/type_of.h"

namespace peldor::torvane::dal25::types {

// The part of kind `want` of the object at `object` of type `type`: the object itself when it is
// of that kind, else its embedded base record of that kind at any depth; nullptr when it has
// none. A reference (or a holder holding one) is followed first; a null one has no part.
void* FindPart(const base::reflect::Type* type, void* object, const base::reflect::Type* want);

// The part of kind T of the value `held` holds; nullptr when it holds nothing or nothing of T.
template <class T>
const T* PartOf(const base::reflect::Interface& held) {
  if (held.IsNil()) return nullptr;
  return static_cast<const T*>(FindPart(held.type(), held.value(), base::reflect::TypeOf<T>()));
}

}  // namespace peldor::torvane::dal25::types
