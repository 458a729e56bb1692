/*
 * Reaches a part of a wanted type inside a reflected object by unwrapping pointers and interfaces
 * first, then searching embedded structs depth first.
 */
#include "torvane/dal25/types/held.h"

namespace peldor::torvane::dal25::types {

namespace reflect = base::reflect;

void* FindPart(const reflect::Type* type, void* object, const reflect::Type* want) {
  while (object != nullptr && type != want) {
    if (type->kind == reflect::Kind::kPtr) {
      if (type->ops.is_nil(object)) return nullptr;
      object = type->ops.deref(object);
      type = type->elem;
    } else if (type->kind == reflect::Kind::kInterface) {
      const reflect::Type* held = type->ops.dyn_type(object);
      object = type->ops.dyn_value(object);
      type = held;
      // An empty interface has no dynamic type; stop before the loop reads its kind.
      if (type == nullptr) return nullptr;
    } else {
      break;
    }
  }
  if (object == nullptr || type == nullptr) return nullptr;
  if (type == want) return object;
  if (type->kind != reflect::Kind::kStruct) return nullptr;
  for (const reflect::Field& f : type->fields) {
    // Named fields are skipped, so only base parts match.
    if (!f.embedded || f.type->kind != reflect::Kind::kStruct) continue;
    // Field order decides when several bases hold one.
    if (void* part = FindPart(f.type, f.get(object), want)) return part;
  }
  return nullptr;
}

}  // namespace peldor::torvane::dal25::types
