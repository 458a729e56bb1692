// StructValue and ErrorValue: a name and a map from field (wire) names to values. An ErrorValue
// is a structure in every respect but its kind (ERROR), so the two share StructBase; dispatch
// on the kind (Type() or the tokens), never on StructBase.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/handle.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

class ListValue;
class OptionalValue;
class StructValue;
class ErrorValue;

using FieldMap = std::map<std::string, DataValuePtr, std::less<>>;

class StructBase : public DataValue {
 public:
  const std::string& Name() const { return name_; }
  // The live field map.
  FieldMap& Fields() { return fields_; }
  const FieldMap& Fields() const { return fields_; }
  // Every field name once; the order is not part of the contract.
  std::vector<std::string> FieldNames() const;
  // The field's value; a field the structure lacks gives no value and the error
  // "dwix.data.structure.getfield.unknown <field>".
  base::Result<DataValuePtr> Field(std::string_view field) const;
  bool HasField(std::string_view field) const { return fields_.contains(field); }
  void SetField(std::string field, DataValuePtr value);
  void SetStringField(std::string field, std::string value);

  // Typed getters: the field as exactly that kind (an OPTIONAL field is no text, no list ...),
  // or a plain error naming what was wrong. List and Struct also log a missing field.
  base::Result<std::shared_ptr<ListValue>> List(std::string_view field) const;
  base::Result<std::shared_ptr<StructValue>> Struct(std::string_view field) const;
  base::Result<std::string> String(std::string_view field) const;
  base::Result<std::shared_ptr<ErrorValue>> Error(std::string_view field) const;
  base::Result<std::shared_ptr<OptionalValue>> Optional(std::string_view field) const;

 protected:
  StructBase(std::string name, FieldMap fields)
      : name_(std::move(name)), fields_(std::move(fields)) {}

 private:
  std::string name_;
  FieldMap fields_;
};

class StructValue final : public StructBase {
 public:
  static constexpr const ValueToken& kToken = StructValuePtr;
  explicit StructValue(std::string name, FieldMap fields = {})
      : StructBase(std::move(name), std::move(fields)) {}
  DataType Type() const override { return STRUCTURE; }
  const ValueToken& Token() const override { return kToken; }
};

// An error: `Name` is its identifier ("com.tuvora.dwix.std.errors.not_found").
class ErrorValue final : public StructBase {
 public:
  static constexpr const ValueToken& kToken = ErrorValuePtr;
  explicit ErrorValue(std::string name, FieldMap fields = {})
      : StructBase(std::move(name), std::move(fields)) {}
  DataType Type() const override { return ERROR; }
  const ValueToken& Token() const override { return kToken; }
};

// Native records hold dynamic structures and errors as these handles.
PELDOR_HANDLE(StructValue, "data")
PELDOR_HANDLE(ErrorValue, "data")

std::shared_ptr<StructValue> NewStructValue(std::string name, FieldMap fields = {});
std::shared_ptr<ErrorValue> NewErrorValue(std::string name, FieldMap fields = {});

// The value as a structure or an error (both offer StructBase's operations), else null.
std::shared_ptr<StructBase> AsStructBase(const DataValuePtr& v);

}  // namespace peldor::dwixruntime::data
