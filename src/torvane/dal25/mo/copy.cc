/*
 * Copies a value by walking its type descriptor: CopyValue switches on the kind and calls itself
 * for fields, elements, map values and pointees until it reaches scalars, strings or interfaces,
 * which it stores directly. The first error returns unchanged through each level of the recursion.
 */
#include "torvane/dal25/mo/copy.h"

#include "base/reflect/interface.h"

namespace peldor::torvane::dal25::mo {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;

Error CopyValue(const reflect::Type* t, void* dst, const void* src) {
  void* from = const_cast<void*>(src);
  // Needs both directions. If producing the text fails, the value is copied by kind below; if
  // reading it back fails, that error is the result.
  if (t->ops.marshal_text != nullptr && t->ops.unmarshal_text != nullptr) {
    auto [text, err] = t->ops.marshal_text(src);
    if (!err) return t->ops.unmarshal_text(dst, text);
  }
  switch (t->kind) {
    case Kind::kBool:
      t->ops.set_bool(dst, t->ops.get_bool(src));
      return {};
    case Kind::kString:
      *t->ops.text(dst) = *t->ops.text(from);
      return {};
    case Kind::kFloat32:
    case Kind::kFloat64:
      t->ops.set_float(dst, t->ops.get_float(src));
      return {};
    case Kind::kStruct:
      for (const reflect::Field& f : t->fields) {
        if (Error err = CopyValue(f.type, f.get(dst), f.get(from))) return err;
      }
      return {};
    case Kind::kSlice: {
      // Keeps nil apart from empty: a nil list stays nil instead of becoming one of length 0.
      if (t->nilable && t->ops.is_nil(src)) {
        t->ops.set_nil(dst);
        return {};
      }
      std::size_t n = t->ops.len(src);
      t->ops.resize(dst, n);
      for (std::size_t i = 0; i < n; ++i) {
        if (Error err = CopyValue(t->elem, t->ops.index(dst, i), t->ops.index(from, i))) return err;
      }
      return {};
    }
    case Kind::kArray:
      for (std::size_t i = 0; i < t->len; ++i) {
        if (Error err = CopyValue(t->elem, t->ops.index(dst, i), t->ops.index(from, i))) return err;
      }
      return {};
    case Kind::kMap: {
      // Old keys in dst would otherwise survive. Once `first` holds an error, the remaining
      // entries are visited but not inserted.
      t->ops.clear(dst);
      Error first;
      t->ops.for_each(src, [&](const void* key, const void* value) {
        if (!first) first = CopyValue(t->elem, t->ops.insert(dst, key), value);
      });
      return first;
    }
    case Kind::kPtr: {
      const bool nil = t->ops.is_nil(src);
      // Drops the old pointee first, so the write below cannot reach an object dst shared with
      // another owner.
      t->ops.set_nil(dst);
      if (nil) return {};
      return CopyValue(t->elem, t->ops.deref(dst), t->ops.deref(from));
    }
    case Kind::kInterface:
      if (t->ops.emplace != nullptr) {
        *static_cast<reflect::Interface*>(dst) = *static_cast<const reflect::Interface*>(src);
      }
      return {};
    default:
      if (reflect::IsSignedInt(t->kind)) {
        t->ops.set_int(dst, t->ops.get_int(src));
      } else {
        t->ops.set_uint(dst, t->ops.get_uint(src));
      }
      return {};
  }
}

}  // namespace peldor::torvane::dal25::mo
