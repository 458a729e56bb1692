// The registry of named types and of the types that satisfy each interface type, filled by
// explicit Register...() calls during start-up (never by static initialisers), and read by
// codecs that meet a type name in their input (the XML decoder's xsi:type lookup, for one).
// Safe for concurrent use.
#pragma once

#include <string_view>
#include <vector>

#include "base/reflect/type.h"
#include "base/reflect/type_of.h"

namespace peldor::base::reflect {

// Makes a named type findable by its package-qualified name ("types.VirtualMachine").
void RegisterType(const Type* type);
// The registered type with that package-qualified name, or nullptr.
const Type* FindType(std::string_view qualified_name);

// Records that `impl` satisfies the interface type `iface`. `impl` is a record type (it
// satisfies the interface by value) or a pointer to one (only by reference, Go's *T receiver).
// The implementer is also registered as a named type.
void RegisterImplementer(const Type* iface, const Type* impl);
// The implementer of `iface` whose declared name (the record's, for a pointer) is `name`, or
// nullptr.
const Type* FindImplementer(const Type* iface, std::string_view name);
// Whether a value of type `t` may be held by an `iface` holder; every type satisfies interface {}
// and the interfaces declared with PELDOR_ANY_INTERFACE.
bool Implements(const Type* t, const Type* iface);
std::vector<const Type*> Implementers(const Type* iface);

template <class I, class T>
void RegisterImplementer(bool by_reference = false) {
  RegisterImplementer(TypeOf<I>(), by_reference ? TypeOf<std::shared_ptr<T>>() : TypeOf<T>());
}

}  // namespace peldor::base::reflect
