// The 21 kinds of binding type. The simple kinds have no members; the composite ones hold their
// member types and, where the native side needs it, the native type (`bindingStruct`, a
// base::reflect descriptor) that conversions create. See native.h for the native forms.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type.h"
#include "dwixruntime/bindings/binding_type.h"

namespace peldor::dwixruntime::bindings {

using BindingFields = std::map<std::string, BindingTypePtr, std::less<>>;
using CanonicalFieldMap = std::map<std::string, std::string, std::less<>>;

// The kind and data kind every binding type of this file reports.
template <const BindingKind& K, const data::DataType& D>
class BindingOf : public BindingType {
 public:
  data::DataType Type() const override { return D; }
  const BindingKind& Kind() const override { return K; }
};

class VoidType final : public BindingOf<VoidBindingType, data::VOID> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class IntegerType final : public BindingOf<IntegerBindingType, data::INTEGER> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class DoubleType final : public BindingOf<DoubleBindingType, data::DOUBLE> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class BooleanType final : public BindingOf<BooleanBindingType, data::BOOLEAN> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class BlobType final : public BindingOf<BlobBindingType, data::BLOB> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class StringType final : public BindingOf<StringBindingType, data::STRING> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class SecretType final : public BindingOf<SecretBindingType, data::SECRET> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
class OpaqueType final : public BindingOf<OpaqueBindingType, data::OPAQUE> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
// A point in time; travels as its RFC 3339 text.
class DateTimeType final : public BindingOf<DateTimeBindingType, data::STRING> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
// A parsed URI reference; travels as its text.
class UriType final : public BindingOf<UriBindingType, data::STRING> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};
// Any error value, carried unchanged. Its own definition is an empty structure named
// "Exception"; ConvertToDataDefinition gives an AnyErrorDefinition instead.
class AnyErrorType final : public BindingOf<AnyErrorBindingType, data::ANY_ERROR> {
 public:
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
};

// An identifier of a resource of one of `ResourceTypes` ("com.tuvora.peldor.model.AcqSpec").
class IdType final : public BindingOf<IdBindingType, data::STRING> {
 public:
  IdType(std::vector<std::string> resourceTypes = {}, std::string resourceTypeHolder = "")
      : ResourceTypes(std::move(resourceTypes)),
        ResourceTypeHolder(std::move(resourceTypeHolder)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;

  std::vector<std::string> ResourceTypes;
  std::string ResourceTypeHolder;
};

// A value of an enumeration: a text-holding native type whose texts need not name a member.
class EnumType final : public BindingOf<EnumBindingType, data::STRING> {
 public:
  EnumType(std::string name, const base::reflect::Type* bindingStruct)
      : name_(std::move(name)), bindingStruct_(bindingStruct) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;
  const std::string& Name() const { return name_; }
  const base::reflect::Type* BindingStruct() const { return bindingStruct_; }

 private:
  std::string name_;
  const base::reflect::Type* bindingStruct_;
};

class OptionalType final : public BindingOf<OptionalBindingType, data::OPTIONAL> {
 public:
  explicit OptionalType(BindingTypePtr elementType) : elementType_(std::move(elementType)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
  const BindingTypePtr& ElementType() const { return elementType_; }

 private:
  BindingTypePtr elementType_;
};

// A collection of one element type: a list, or a set of distinct members (a set travels as a
// list too).
template <const BindingKind& K>
class CollectionType final : public BindingOf<K, data::LIST> {
 public:
  CollectionType(BindingTypePtr elementType, const base::reflect::Type* bindingStruct)
      : elementType_(std::move(elementType)), bindingStruct_(bindingStruct) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
  const BindingTypePtr& ElementType() const { return elementType_; }
  const base::reflect::Type* BindingStruct() const { return bindingStruct_; }

 private:
  BindingTypePtr elementType_;
  const base::reflect::Type* bindingStruct_;
};

extern template class CollectionType<ListBindingType>;
extern template class CollectionType<SetBindingType>;
using ListType = CollectionType<ListBindingType>;
using SetType = CollectionType<SetBindingType>;

// A map; travels as a list of "map-entry" structures with "key" and "value".
class MapType final : public BindingOf<MapBindingType, data::LIST> {
 public:
  MapType(BindingTypePtr keyType, BindingTypePtr valueType,
          const base::reflect::Type* bindingStruct)
      : KeyType(std::move(keyType)),
        ValueType(std::move(valueType)),
        bindingStruct_(bindingStruct) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
  const base::reflect::Type* BindingStruct() const { return bindingStruct_; }

  BindingTypePtr KeyType;
  BindingTypePtr ValueType;

 private:
  const base::reflect::Type* bindingStruct_;
};

// What structure and error bindings share: a name, each wire field's binding type, the native
// record type and the native field that holds each wire field (`canonicalFieldMap`, wire name to
// native name).
class RecordBinding {
 public:
  const std::string& Name() const { return name_; }
  const base::reflect::Type* BindingStruct() const { return bindingStruct_; }
  // The field's binding type, or null for a name that is not a field.
  BindingTypePtr Field(std::string_view name) const;
  // The native field name, or "" for a name that is not a field.
  std::string_view CanonicalField(std::string_view name) const;
  // The wire field names; the order is not part of the contract.
  std::vector<std::string> FieldNames() const;
  const BindingFields& Fields() const { return fields_; }

 protected:
  RecordBinding(std::string name, BindingFields fields, const base::reflect::Type* bindingStruct,
                CanonicalFieldMap canonicalFieldMap)
      : name_(std::move(name)),
        fields_(std::move(fields)),
        bindingStruct_(bindingStruct),
        canonicalFieldMap_(std::move(canonicalFieldMap)) {}

 private:
  std::string name_;
  BindingFields fields_;
  const base::reflect::Type* bindingStruct_;
  CanonicalFieldMap canonicalFieldMap_;
};

// A record, with validators run on finished values.
class StructType final : public BindingOf<StructBindingType, data::STRUCTURE>,
                         public RecordBinding {
 public:
  StructType(std::string name, BindingFields fields, const base::reflect::Type* bindingStruct,
             CanonicalFieldMap canonicalFieldMap,
             std::vector<std::shared_ptr<const Validator>> validators = {})
      : RecordBinding(std::move(name), std::move(fields), bindingStruct,
                      std::move(canonicalFieldMap)),
        validators_(std::move(validators)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
  // The first validator that reports errors ends the run; its errors are the result.
  std::vector<base::Error> Validate(const std::shared_ptr<data::StructValue>& value) const;

 private:
  std::vector<std::shared_ptr<const Validator>> validators_;
};

// An error record: a structure that travels as an ERROR value; no validators.
class ErrorType final : public BindingOf<ErrorBindingType, data::ERROR>, public RecordBinding {
 public:
  ErrorType(std::string name, BindingFields fields, const base::reflect::Type* bindingStruct,
            CanonicalFieldMap canonicalFieldMap)
      : RecordBinding(std::move(name), std::move(fields), bindingStruct,
                      std::move(canonicalFieldMap)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
};

// Any structure value, carried unchanged, checked by an optional validator.
class DynamicStructType final
    : public BindingOf<DynamicStructBindingType, data::DYNAMIC_STRUCTURE> {
 public:
  DynamicStructType(std::string name, BindingFields fields, const BindingKind* bindingStruct,
                    std::shared_ptr<const Validator> validator)
      : name_(std::move(name)),
        fields_(std::move(fields)),
        bindingStruct_(bindingStruct),
        validator_(std::move(validator)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope&) const override;

  const std::string& Name() const { return name_; }
  // Read by no conversion.
  const BindingKind* BindingStruct() const { return bindingStruct_; }
  BindingTypePtr Field(std::string_view name) const;
  std::vector<std::string> FieldNames() const;
  // The validator's errors, or none without a validator.
  std::vector<base::Error> Validate(const std::shared_ptr<data::StructValue>& value) const;

 private:
  std::string name_;
  BindingFields fields_;
  const BindingKind* bindingStruct_;
  std::shared_ptr<const Validator> validator_;
};

// A structure built lazily by `Fn`, for records that contain themselves.
class ReferenceType final : public BindingOf<ReferenceBindingType, data::STRUCTURE_REF> {
 public:
  explicit ReferenceType(BindingTypeFunction fn) : Fn(std::move(fn)) {}
  data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const override;
  // A new binding type from `Fn` on each call.
  BindingTypePtr Resolve() const { return Fn ? Fn() : nullptr; }

  BindingTypeFunction Fn;
};

std::shared_ptr<const StructType> NewStructType(
    std::string name, BindingFields fields, const base::reflect::Type* bindingStruct,
    CanonicalFieldMap canonicalFieldMap,
    std::vector<std::shared_ptr<const Validator>> validators = {});
std::shared_ptr<const ErrorType> NewErrorType(std::string name, BindingFields fields,
                                              const base::reflect::Type* bindingStruct,
                                              CanonicalFieldMap canonicalFieldMap);
std::shared_ptr<const MapType> NewMapType(BindingTypePtr keyType, BindingTypePtr valueType,
                                          const base::reflect::Type* bindingStruct);

// The binding type as the kind K (a class of this file), or null when it is another kind.
template <class K>
std::shared_ptr<const K> BindingAs(const BindingTypePtr& t) {
  return t != nullptr && dynamic_cast<const K*>(t.get()) != nullptr
             ? std::static_pointer_cast<const K>(t)
             : nullptr;
}

// The binding type as K when its kind token is `kind`; null otherwise (also for a foreign class
// that claims the token). Cheaper than BindingAs where the kind is tested first.
template <class K>
const K* KindAs(const BindingType& t, const BindingKind& kind) {
  return &t.Kind() == &kind ? dynamic_cast<const K*>(&t) : nullptr;
}

}  // namespace peldor::dwixruntime::bindings
