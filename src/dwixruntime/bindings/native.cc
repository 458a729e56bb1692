/*
 * Reaches into native objects through the operation table of their base/reflect type. A view is a
 * type plus a pointer into an object owned elsewhere, so it must not outlive that object. The
 * list, map and set operations at the end call the table unchecked: a caller establishes the kind
 * first.
 */
#include "dwixruntime/bindings/native.h"

namespace peldor::dwixruntime::bindings::native {

using base::reflect::Kind;
using base::reflect::Type;

std::string DisplayName(const Type* t) { return t == nullptr ? "nil" : t->String(); }

bool IsReference(const Type* t) { return t != nullptr && t->kind == Kind::kPtr; }

// Absent views and types without an is_nil operation count as not null, so callers that accept
// absent values test type() separately.
bool IsNull(NativeRef v) {
  return v.type() != nullptr && v.type()->ops.is_nil != nullptr && v.type()->ops.is_nil(v.ptr());
}

NativeRef Pointee(NativeRef reference) {
  // The null check must come first, since the same deref operation creates the target of a null
  // reference.
  if (!IsReference(reference.type()) || IsNull(reference)) return NativeRef();
  return NativeRef(reference.type()->elem, reference.type()->ops.deref(reference.ptr()));
}

NativeRef PointeeForWrite(NativeRef reference) {
  return NativeRef(reference.type()->elem, reference.type()->ops.deref(reference.ptr()));
}

NativeRef SlotFor(NativeRef dst, const Type* want) {
  if (dst.type() == nullptr || want == nullptr) return NativeRef();
  if (dst.type() == want) return dst;
  // With `want` int64, a std::optional<int64_t> destination yields a view of the number inside it,
  // created if it was null.
  if (IsReference(dst.type()) && dst.type()->elem == want) return PointeeForWrite(dst);
  return NativeRef();
}

void SetNull(NativeRef v) {
  if (v.type()->ops.set_nil != nullptr) v.type()->ops.set_nil(v.ptr());
}

NativeValue NewZero(const Type* t) {
  NativeValue v;
  if (t != nullptr && t->ops.make != nullptr) v.Set(t, t->New());
  return v;
}

std::optional<RecordField> FieldOf(NativeRef record, std::string_view nativeName, bool forWrite) {
  if (record.type() == nullptr || record.type()->kind != Kind::kStruct) return std::nullopt;
  // A field declared in the record itself, the usual case, needs no search through embedded ones.
  if (const base::reflect::Field* f = record.type()->FieldNamed(nativeName); f != nullptr) {
    return RecordField{NativeRef(f->type, f->get(record.ptr())), f->exported};
  }
  std::optional<base::reflect::FieldPath> path =
      base::reflect::FindField(record.type(), nativeName);
  if (!path) return std::nullopt;
  NativeRef v = record;
  // A path of indexes 2, 0 takes field 2 of the record, follows it if it is a pointer, then takes
  // field 0 there. The final field is returned as it is, even when it is a pointer itself.
  for (size_t step = 0; step < path->index.size(); ++step) {
    if (step > 0 && v.kind() == Kind::kPtr) {
      if (!forWrite && IsNull(v)) return std::nullopt;
      v = PointeeForWrite(v);
    }
    v = v.Field(path->index[step]);
  }
  return RecordField{v, path->field->exported};
}

size_t Len(NativeRef list) { return list.type()->ops.len(list.ptr()); }

NativeRef Index(NativeRef list, size_t i) {
  return NativeRef(list.type()->elem, list.type()->ops.index(list.ptr(), i));
}

void Resize(NativeRef list, size_t n) { list.type()->ops.resize(list.ptr(), n); }

void ForEachEntry(NativeRef map, const std::function<void(NativeRef key, NativeRef value)>& fn) {
  const Type* t = map.type();
  t->ops.for_each(map.ptr(), [&](const void* k, const void* v) {
    // The container hands its entries out as const; the conversions only read these views.
    fn(NativeRef(t->key, const_cast<void*>(k)), NativeRef(t->elem, const_cast<void*>(v)));
  });
}

NativeRef Insert(NativeRef map, NativeRef key) {
  return NativeRef(map.type()->elem, map.type()->ops.insert(map.ptr(), key.ptr()));
}

void MakeEmpty(NativeRef map) { map.type()->ops.clear(map.ptr()); }

}  // namespace peldor::dwixruntime::bindings::native
