/*
 * Implements the lookups on a type descriptor: its printed Go text, a field by name and a codec
 * hook by key. All three only read the descriptor, and the two searches are linear and return the
 * first match or null.
 */
#include "base/reflect/type.h"

#include <fmt/format.h>

namespace peldor::base::reflect {

std::string Type::String() const {
  // A declared name ends the recursion, so a record that points to itself prints as *types.Node
  // instead of expanding forever.
  if (!name.empty()) return pkg.empty() ? name : pkg + "." + name;
  switch (kind) {
    case Kind::kPtr:
      return "*" + elem->String();
    case Kind::kSlice:
      return "[]" + elem->String();
    case Kind::kArray:
      return fmt::format("[{}]{}", len, elem->String());
    case Kind::kMap:
      return fmt::format("map[{}]{}", key->String(), elem->String());
    case Kind::kStruct:
      return "struct {}";
    case Kind::kInterface:
      return "interface {}";
    default:
      return std::string(KindName(kind));
  }
}

const Field* Type::FieldNamed(std::string_view field_name) const {
  for (const Field& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

const void* Type::FindHook(const HookKey& wanted) const {
  for (const Hook& h : hooks) {
    // Compares key addresses, so two keys with the same name text remain different hooks.
    if (h.key == &wanted) return h.ops;
  }
  return nullptr;
}

}  // namespace peldor::base::reflect
