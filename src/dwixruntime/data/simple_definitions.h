// The definitions without names or fields: the scalars, opaque, any error, list, optional and
// dynamic structure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"

namespace peldor::dwixruntime::data {

// A definition that is the kind check of its own kind and nothing more.
template <const DataType& Kind, const char* Text>
class KindDefinition : public DataDefinition {
 public:
  std::string_view String() const override { return Text; }
  DataType Type() const override { return Kind; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override {
    return Kind.Validate(value);
  }
};

namespace definition_text {
inline constexpr char kVoid[] = "VOID";
inline constexpr char kInteger[] = "INTEGER";
inline constexpr char kDouble[] = "DOUBLE";
inline constexpr char kBoolean[] = "BOOLEAN";
inline constexpr char kBlob[] = "BLOB";
inline constexpr char kString[] = "STRING";
inline constexpr char kSecret[] = "SECRET";
}  // namespace definition_text

class VoidDefinition final : public KindDefinition<VOID, definition_text::kVoid> {
 public:
  std::shared_ptr<VoidValue> NewValue() const { return std::make_shared<VoidValue>(); }
};

class IntegerDefinition final : public KindDefinition<INTEGER, definition_text::kInteger> {};

class DoubleDefinition final : public KindDefinition<DOUBLE, definition_text::kDouble> {};

class BooleanDefinition final : public KindDefinition<BOOLEAN, definition_text::kBoolean> {
 public:
  bool Equals(const DataDefinitionPtr& other) const {
    return other != nullptr && other->Type() == BOOLEAN;
  }
};

class BlobDefinition final : public KindDefinition<BLOB, definition_text::kBlob> {
 public:
  std::shared_ptr<BlobValue> NewValue(std::vector<uint8_t> value) const {
    return NewBlobValue(std::move(value));
  }
};

class StringDefinition final : public KindDefinition<STRING, definition_text::kString> {
 public:
  std::shared_ptr<StringValue> NewValue(std::string value) const {
    return NewStringValue(std::move(value));
  }
};

// A secret definition accepts no string value, nor a string definition a secret.
class SecretDefinition final : public KindDefinition<SECRET, definition_text::kSecret> {
 public:
  std::shared_ptr<SecretValue> NewValue(std::string value) const {
    return NewSecretValue(std::move(value));
  }
};

// Any present value, of any kind.
class OpaqueDefinition final : public DataDefinition {
 public:
  std::string_view String() const override { return "OPAQUE"; }
  DataType Type() const override { return OPAQUE; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
};

// Any ERROR value, whatever its name and fields.
class AnyErrorDefinition final : public DataDefinition {
 public:
  std::string_view String() const override { return "ANY_ERROR"; }
  DataType Type() const override { return ANY_ERROR; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
};

// Any STRUCTURE value, whatever its name and fields.
class DynamicStructDefinition final : public DataDefinition {
 public:
  explicit DynamicStructDefinition(std::vector<DataType> validDataTypes)
      : validDataTypes_(std::move(validDataTypes)) {}
  std::string_view String() const override { return "DYNAMIC_STRUCTURE"; }
  DataType Type() const override { return DYNAMIC_STRUCTURE; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
  const std::vector<DataType>& ValidDataTypes() const { return validDataTypes_; }

 private:
  std::vector<DataType> validDataTypes_;
};

// A dynamic structure that allows STRUCTURE values alone.
std::shared_ptr<const DynamicStructDefinition> NewDynamicStructDefinition();

// A list: a structure value passes unexamined; otherwise every element is validated and each
// failing one reports its errors and then its entry error.
class ListDefinition final : public DataDefinition {
 public:
  explicit ListDefinition(DataDefinitionPtr elementType) : elementType_(std::move(elementType)) {}
  std::string_view String() const override { return "LIST"; }
  DataType Type() const override { return LIST; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
  const DataDefinitionPtr& ElementType() const { return elementType_; }
  std::shared_ptr<ListValue> NewValue() const { return NewListValue(); }

 private:
  DataDefinitionPtr elementType_;
};

// An optional: the kind check, then the held value's errors unchanged; unset passes.
class OptionalDefinition final : public DataDefinition {
 public:
  explicit OptionalDefinition(DataDefinitionPtr optionalElementType)
      : optionalElementType_(std::move(optionalElementType)) {}
  std::string_view String() const override { return ""; }
  DataType Type() const override { return OPTIONAL; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
  const DataDefinitionPtr& ElementType() const { return optionalElementType_; }
  std::shared_ptr<OptionalValue> NewValue(DataValuePtr value) const {
    return NewOptionalValue(std::move(value));
  }

 private:
  DataDefinitionPtr optionalElementType_;
};

}  // namespace peldor::dwixruntime::data
