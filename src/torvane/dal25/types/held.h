// Polymorphic holders: reaching a record inside one by one of its kinds (the held record itself,
// or the base record of that kind it extends at any depth: a NotAuthenticated is a
// NoPermission; references are followed; read-only, safe wherever the holder may be read), and
// filling one.
#pragma once

#include <memory>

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

// Makes `holder` hold `value` by reference, as the decoder fills the holder of a family
// (BaseVirtualDevice, BaseMethodFault, ...).
template <class T>
void Hold(base::reflect::Interface& holder, std::shared_ptr<T> value) {
  holder.Set(base::reflect::TypeOf<std::shared_ptr<T>>(),
             std::make_shared<std::shared_ptr<T>>(std::move(value)));
}

// A new holder of type H holding `value` by reference.
template <class H, class T>
H Held(std::shared_ptr<T> value) {
  H holder;
  Hold(holder, std::move(value));
  return holder;
}

// Makes `holder` (an AnyType, say) hold a copy of `value` by value.
template <class T>
void HoldValue(base::reflect::Interface& holder, T value) {
  holder.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
}

}  // namespace peldor::torvane::dal25::types
