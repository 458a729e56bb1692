// Structure, error and structure-reference definitions, and their constructors.
//
// A structure or error definition shares its field map with its copies; the map is never changed
// after construction. A structure reference is one shared record: every definition that holds
// it sees the target once it is resolved, which happens once, before the definition is
// published.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::data {

using FieldDefinitions = std::map<std::string, DataDefinitionPtr, std::less<>>;

// What structure and error definitions have in common: a name and field definitions.
class FieldsDefinition : public DataDefinition {
 public:
  const std::string& Name() const { return name_; }
  // Every field name once; the order is not part of the contract.
  std::vector<std::string> FieldNames() const;
  // The field's definition, or null.
  DataDefinitionPtr Field(std::string_view name) const;
  bool HasField(std::string_view name) const;
  // The shared field map; null for an empty definition made without one.
  const std::shared_ptr<const FieldDefinitions>& Fields() const { return fields_; }

 protected:
  FieldsDefinition(std::string name, std::shared_ptr<const FieldDefinitions> fields)
      : name_(std::move(name)), fields_(std::move(fields)) {}
  // Name test, then each field in turn; the first failing field ends it. `optional_may_lack`:
  // a value may lack a field defined as OPTIONAL.
  std::vector<base::Error> ValidateFields(const StructBase& value, bool optional_may_lack) const;

 private:
  std::string name_;
  std::shared_ptr<const FieldDefinitions> fields_;
};

// A structure. A definition named "map-struct", "map-entry" or "operation-input" accepts a
// structure of any name; a value may lack fields defined as optional and may carry fields the
// definition does not know.
class StructDefinition final : public FieldsDefinition {
 public:
  // An empty definition: no name, no fields.
  StructDefinition() : FieldsDefinition("", nullptr) {}
  StructDefinition(std::string name, std::shared_ptr<const FieldDefinitions> fields)
      : FieldsDefinition(std::move(name), std::move(fields)) {}
  std::string_view String() const override { return "STRUCTURE"; }
  DataType Type() const override { return STRUCTURE; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
  // A new structure of the definition's name with no fields.
  std::shared_ptr<StructValue> NewValue() const { return NewStructValue(Name()); }
  // Another structure definition of the same name holding at least this one's field names
  // (field definitions are not compared).
  bool Equals(const DataDefinitionPtr& other) const;
};

// An error: its name must match exactly and a value must carry every field, optional ones as
// optional values.
class ErrorDefinition final : public FieldsDefinition {
 public:
  ErrorDefinition() : FieldsDefinition("", nullptr) {}
  ErrorDefinition(std::string name, std::shared_ptr<const FieldDefinitions> fields)
      : FieldsDefinition(std::move(name), std::move(fields)) {}
  std::string_view String() const override { return "ERROR"; }
  DataType Type() const override { return ERROR; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;
  std::shared_ptr<ErrorValue> NewValue() const { return NewErrorValue(Name()); }
};

// A reference to a structure by name, for recursive structures; validates as its target once
// resolved. The target encloses the reference, so the reference holds it weakly: a strong pointer
// would make a cycle that is never freed. It stays resolved while the enclosing structure is held.
class StructRefDefinition final : public DataDefinition {
 public:
  StructRefDefinition(std::string name, std::shared_ptr<const StructDefinition> target)
      : name_(std::move(name)), structDefinition_(std::move(target)) {}
  std::string_view String() const override { return "STRUCTURE_REF"; }
  DataType Type() const override { return STRUCTURE_REF; }
  std::vector<base::Error> Validate(const DataValuePtr& value) const override;

  const std::string& Name() const { return name_; }
  std::shared_ptr<const StructDefinition> Target() const { return structDefinition_.lock(); }
  // Points the reference at its structure, once: "StructDefinition may not be nil",
  // "structref already resolved" and "type mismatch" (another name) are refused.
  base::Error SetTarget(std::shared_ptr<const StructDefinition> structDefinition);
  // No errors once resolved; else "dwix.data.structref.not.resolved".
  std::vector<base::Error> CheckResolved() const;

 private:
  std::string name_;
  std::weak_ptr<const StructDefinition> structDefinition_;
};

// Incomplete input is logged at error level and not repaired: an empty name, an absent map, and
// a field whose definition is absent, which gives an empty definition instead.
std::shared_ptr<const StructDefinition> NewStructDefinition(std::string name,
                                                            std::optional<FieldDefinitions> fields);
// As NewStructDefinition, but each absent field definition is logged and the definition is
// returned in every case.
std::shared_ptr<const ErrorDefinition> NewErrorDefinition(std::string name,
                                                          std::optional<FieldDefinitions> fields);
// An empty name is logged; the reference is made all the same.
std::shared_ptr<StructRefDefinition> NewStructRefDefinition(
    std::string name, std::shared_ptr<const StructDefinition> structDefinition = nullptr);

}  // namespace peldor::dwixruntime::data
