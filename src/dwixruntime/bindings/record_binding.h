// Record bindings written once: a generated record's binding type comes from one table of rows
// (wire name, native field, binding), from which NewRecordType makes both the field map and the
// canonical field map, so no wire name is written twice. A record and its binding-type function:
//
//   struct CidMid : bindings::LoggedStructureOf<CidMid> {
//     std::string Cid;
//     std::optional<std::string> Mid;  // optional fields are nullable
//     bindings::BindingTypePtr GetType_() const override { return CidMidBindingType(); }
//   };
//   PELDOR_RECORD(CidMid, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""))
//
//   bindings::BindingTypePtr CidMidBindingType() {
//     using namespace bindings::make;
//     return bindings::NewRecordType<CidMid>("com.tuvora.peldor.cid_mid",
//                                            {{"cid", "Cid", Id()}, {"mid", "Mid",
//                                            Optional(Id())}});
//   }
//
// Native forms (native.h): a list is std::vector, an optional list std::optional<std::vector>
// (absent differs from empty), a nested record is held by value (std::optional when optional)
// and bound with make::Ref over its own function, which is called only when a conversion or a
// definition reaches it. An enumeration is a reflect::TextEnum type that carries its wire id and
// its values:
//
//   struct QueryPredicateEnum : base::reflect::TextEnum {
//     using TextEnum::TextEnum;
//     static constexpr std::string_view kId = "com.tuvora.peldor.query_predicate";
//     static constexpr std::string_view kValues[] = {"EQUAL", "ALL"};
//     // The membership test, named like its type with a trailing underscore.
//     static bool QueryPredicateEnum_(std::string_view text) {
//       return bindings::IsEnumValue<QueryPredicateEnum>(text);
//     }
//   };
//   PELDOR_ENUM(QueryPredicateEnum, "peldor")
//
// No conversion tests membership: any text passes both ways.
//
// Every function here builds a new binding type on each call; binding types are immutable and
// may be shared by any number of threads.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"

namespace peldor::dwixruntime::bindings {

// One field of a record, or one parameter of an operation.
struct FieldBinding {
  std::string wireName;    // "id_value"
  std::string nativeName;  // "IdValue": the native record's field, or the parameter's name
  BindingTypePtr binding;
};

// A StructType named `name` over the native record `bindingStruct`, with one field per row and
// no validators.
std::shared_ptr<const StructType> NewRecordType(std::string name,
                                                const base::reflect::Type* bindingStruct,
                                                std::span<const FieldBinding> fields);

template <class Record>
std::shared_ptr<const StructType> NewRecordType(std::string name,
                                                std::initializer_list<FieldBinding> fields) {
  return NewRecordType(std::move(name), base::reflect::TypeOf<Record>(),
                       std::span(fields.begin(), fields.size()));
}

// The "operation-input" structure of an operation: one field per parameter, in no native record
// (its binding struct is the framework's structure value).
std::shared_ptr<const StructType> NewOperationInputType(std::span<const FieldBinding> parameters);

// Whether `text` is exactly one of the values of the enumeration E (byte for byte).
template <class E>
bool IsEnumValue(std::string_view text) {
  for (std::string_view value : E::kValues) {
    if (value == text) return true;
  }
  return false;
}

// The bindings that record and operation tables use.
namespace make {

inline BindingTypePtr String() { return std::make_shared<StringType>(); }
inline BindingTypePtr Integer() { return std::make_shared<IntegerType>(); }
inline BindingTypePtr Double() { return std::make_shared<DoubleType>(); }
inline BindingTypePtr Boolean() { return std::make_shared<BooleanType>(); }
// A point in time (native DateTime), written as "2006-01-02T15:04:05.000Z".
inline BindingTypePtr DateTime() { return std::make_shared<DateTimeType>(); }
// A text that travels as a SECRET value (native std::string).
inline BindingTypePtr Secret() { return std::make_shared<SecretType>(); }
// Any value, passed through unchanged (native data::DataValuePtr).
inline BindingTypePtr Opaque() { return std::make_shared<OpaqueType>(); }
// An identifier; the resource types it could name are never read, so none are given.
inline BindingTypePtr Id() { return std::make_shared<IdType>(); }
// An identifier of the one resource type `resourceType`, without a resource-type holder.
inline BindingTypePtr Id(std::string resourceType) {
  return std::make_shared<IdType>(std::vector<std::string>{std::move(resourceType)});
}
inline BindingTypePtr Void() { return std::make_shared<VoidType>(); }
inline BindingTypePtr Optional(BindingTypePtr element) {
  return std::make_shared<OptionalType>(std::move(element));
}
// The record that `fn` binds, built when a conversion or a definition reaches it.
inline BindingTypePtr Ref(BindingTypeFunction fn) {
  return std::make_shared<ReferenceType>(std::move(fn));
}
// A list whose native form is std::vector<E>.
template <class E>
BindingTypePtr List(BindingTypePtr element) {
  return std::make_shared<ListType>(std::move(element), base::reflect::TypeOf<std::vector<E>>());
}
// A set whose native form is a map from E to true; it travels as a list, in no fixed order.
template <class E>
BindingTypePtr Set(BindingTypePtr element) {
  return std::make_shared<SetType>(std::move(element), base::reflect::TypeOf<std::map<E, bool>>());
}
// A map whose native form is std::map<K, V>; it travels as a list of "map-entry" structures.
template <class K, class V>
BindingTypePtr Map(BindingTypePtr key, BindingTypePtr value) {
  return NewMapType(std::move(key), std::move(value), base::reflect::TypeOf<std::map<K, V>>());
}
// A value of the enumeration E (a TextEnum type with its kId).
template <class E>
BindingTypePtr Enum() {
  return std::make_shared<EnumType>(std::string(E::kId), base::reflect::TypeOf<E>());
}

}  // namespace make
}  // namespace peldor::dwixruntime::bindings
