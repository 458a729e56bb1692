// Native values as the conversions see them, on base/reflect: a generated record is a plain
// struct declared with PELDOR_RECORD and needs no code of its own.
//
// The native form of each binding type:
//   IntegerType int64_t; DoubleType double; BooleanType bool; StringType, IdType, SecretType
//   std::string; BlobType std::vector<uint8_t>; DateTimeType DateTime; UriType Uri; EnumType a
//   text-holding type (reflect::TextEnum, or std::string); StructType and ReferenceType the
//   record; ErrorType the error record; ListType std::vector; SetType std::set; MapType std::map;
//   OpaqueType data::DataValuePtr; DynamicStructType std::shared_ptr<data::StructValue>;
//   AnyErrorType std::shared_ptr<data::ErrorValue>; VoidType nothing.
// As the element of an OptionalType a scalar or record is a nullable reference (std::optional,
// or std::shared_ptr for records that contain themselves) and a list, set or map may be null
// (std::optional of the container), which is not the same as empty.
//
// A NativeValue is Go's interface{}: a type and an object, nil when absent. NativeRef is a view
// of an object inside another (a field, an element); it owns nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "base/reflect/value.h"

namespace peldor::dwixruntime::bindings {

using NativeValue = base::reflect::Any;
using NativeRef = base::reflect::Value;

// A native value holding its own copy of `value`.
template <class T>
NativeValue MakeNative(T value) {
  NativeValue v;
  v.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
  return v;
}

// A native value that refers to `object`, which must outlive it; conversions only read it.
template <class T>
NativeValue BorrowNative(const T& object) {
  NativeValue v;
  // The aliasing constructor: a pointer that owns nothing.
  v.Set(base::reflect::TypeOf<T>(),
        std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<T*>(&object)));
  return v;
}

// The object a native value holds when it is exactly of type T, else null.
template <class T>
T* NativeAs(const NativeValue& v) {
  return v.type() == base::reflect::TypeOf<T>() ? static_cast<T*>(v.value()) : nullptr;
}

namespace native {

// The view of what a native value holds; absent (no type) for a nil one.
inline NativeRef RefOf(const NativeValue& v) {
  return v.IsNil() ? NativeRef() : NativeRef(v.type(), v.value());
}

// The type's name in messages: Go's spelling ("int64", "*int64", "[]string",
// "bindings.LocalizableMessage"); "nil" for no type.
std::string DisplayName(const base::reflect::Type* t);

// A reference (pointer) to another native value: std::optional<T>, std::shared_ptr<T>,
// std::unique_ptr<T> of a non-container T.
bool IsReference(const base::reflect::Type* t);
// A null reference, a null list, set or map, or an empty handle.
bool IsNull(NativeRef v);
// The value a non-null reference points to; never allocates.
NativeRef Pointee(NativeRef reference);
// The value a reference points to, creating a zero one when it is null.
NativeRef PointeeForWrite(NativeRef reference);
void SetNull(NativeRef v);

// Where a value of type `want` goes in `dst`: `dst` itself when it is of that type, else the
// pointee of a reference to that type (created when null); absent when `dst` takes no such
// value.
NativeRef SlotFor(NativeRef dst, const base::reflect::Type* want);

// A new value of the type with every field at its zero value.
NativeValue NewZero(const base::reflect::Type* t);

struct RecordField {
  NativeRef value;
  bool writable;  // Go lets code set only exported fields
};
// The field of a record by its native (Go) name, declared or promoted from an embedded record;
// none when the record has no such field. With `forWrite`, embedded records reached through a
// null pointer are created; otherwise such a field is none.
std::optional<RecordField> FieldOf(NativeRef record, std::string_view nativeName, bool forWrite);

// Lists: length (0 for a null list), element, and resizing (makes a null list present).
size_t Len(NativeRef list);
NativeRef Index(NativeRef list, size_t i);
void Resize(NativeRef list, size_t n);

// Maps and sets: each entry in the container's order (a set's values are empty records);
// the value slot of a key, inserted when new; a present, empty container.
void ForEachEntry(NativeRef map, const std::function<void(NativeRef key, NativeRef value)>& fn);
NativeRef Insert(NativeRef map, NativeRef key);
void MakeEmpty(NativeRef map);

}  // namespace native
}  // namespace peldor::dwixruntime::bindings
