/*
 * Compares two objects of one described type by recursion, reaching their contents through the
 * type's table of operations. DeepEqual picks the comparison by kind, and the helpers for
 * sequences, maps and interface holders call back into it for each part. The first difference ends
 * the walk. Both pointers must refer to objects of the given type, since the same operations are
 * applied to each; the overload for Value checks that before it descends.
 */
#include "base/reflect/deep_equal.h"

#include <utility>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::base::reflect {
namespace {

// Several operations take a non-const pointer; the comparison uses them only to read.
void* Mutable(const void* p) { return const_cast<void*>(p); }

bool SliceEqual(const Type* type, const void* a, const void* b) {
  // A nil slice differs from an empty one that is not nil, though both have length 0. Arrays come
  // through here too, hence the test of nilable.
  if (type->nilable && type->ops.is_nil(a) != type->ops.is_nil(b)) return false;
  std::size_t n = type->ops.len(a);
  // Equal lengths are settled before indexing, so [1,2] against [1,2,3] fails here and `b` is not
  // read past its end.
  if (n != type->ops.len(b)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!DeepEqual(type->elem, type->ops.index(Mutable(a), i), type->ops.index(Mutable(b), i))) {
      return false;
    }
  }
  return true;
}

// Entries are paired by position, not looked up by key, so this relies on for_each visiting equal
// maps in the same order. The vectors hold pointers into the maps, not copies.
bool MapEqual(const Type* type, const void* a, const void* b) {
  if (type->nilable && type->ops.is_nil(a) != type->ops.is_nil(b)) return false;
  using Entries = std::vector<std::pair<const void*, const void*>>;
  auto entries = [&](const void* m) {
    Entries out;
    type->ops.for_each(m, [&](const void* k, const void* v) { out.emplace_back(k, v); });
    return out;
  };
  Entries ea = entries(a);
  Entries eb = entries(b);
  if (ea.size() != eb.size()) return false;
  for (std::size_t i = 0; i < ea.size(); ++i) {
    if (!DeepEqual(type->key, ea[i].first, eb[i].first) ||
        !DeepEqual(type->elem, ea[i].second, eb[i].second)) {
      return false;
    }
  }
  return true;
}

bool InterfaceEqual(const Type* type, const void* a, const void* b) {
  if (type->ops.dyn_type == nullptr) return a == b;
  const Type* ta = type->ops.dyn_type(a);
  const Type* tb = type->ops.dyn_type(b);
  // Held values are compared only when their types are identical. After this check one nil type
  // means both holders are nil, which counts as equal.
  if (ta != tb) return false;
  if (ta == nullptr) return true;
  return DeepEqual(ta, type->ops.dyn_value(a), type->ops.dyn_value(b));
}

}  // namespace

bool DeepEqual(const Type* type, const void* a, const void* b) {
  // Two routes to one object, such as two pointers sharing a pointee, are equal without a walk.
  if (a == b) return true;
  // The text form takes precedence over the kind. If either side fails to produce its text the
  // values are unequal, even when both fail alike.
  if (type->ops.marshal_text != nullptr) {
    Result<std::string> ta = type->ops.marshal_text(a);
    Result<std::string> tb = type->ops.marshal_text(b);
    return !ta.err && !tb.err && ta.value == tb.value;
  }
  switch (type->kind) {
    case Kind::kBool:
      return type->ops.get_bool(a) == type->ops.get_bool(b);
    case Kind::kInt:
    case Kind::kInt8:
    case Kind::kInt16:
    case Kind::kInt32:
    case Kind::kInt64:
      return type->ops.get_int(a) == type->ops.get_int(b);
    case Kind::kUint:
    case Kind::kUint8:
    case Kind::kUint16:
    case Kind::kUint32:
    case Kind::kUint64:
    case Kind::kUintptr:
      return type->ops.get_uint(a) == type->ops.get_uint(b);
    case Kind::kFloat32:
    case Kind::kFloat64:
      return type->ops.get_float(a) == type->ops.get_float(b);
    case Kind::kString:
      return *type->ops.text(Mutable(a)) == *type->ops.text(Mutable(b));
    case Kind::kArray:
    case Kind::kSlice:
      return SliceEqual(type, a, b);
    case Kind::kMap:
      return MapEqual(type, a, b);
    case Kind::kPtr: {
      bool nil_a = type->ops.is_nil(a);
      if (nil_a != type->ops.is_nil(b)) return false;
      // Two nil pointers are equal, and the short circuit keeps them from being dereferenced.
      return nil_a ||
             DeepEqual(type->elem, type->ops.deref(Mutable(a)), type->ops.deref(Mutable(b)));
    }
    case Kind::kInterface:
      return InterfaceEqual(type, a, b);
    case Kind::kStruct:
      // A time is compared as a whole by its own operator, before any look at fields.
      if (type->is_time) return *static_cast<const Time*>(a) == *static_cast<const Time*>(b);
      for (const Field& f : type->fields) {
        if (!DeepEqual(f.type, f.get(Mutable(a)), f.get(Mutable(b)))) return false;
      }
      return true;
  }
  return false;
}

bool DeepEqual(const Value& a, const Value& b) {
  // Two empty Values are equal; an empty one never equals one that is set.
  if (!a || !b) return !a && !b;
  return a.type() == b.type() && DeepEqual(a.type(), a.ptr(), b.ptr());
}

}  // namespace peldor::base::reflect
