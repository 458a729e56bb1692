// Option values (a key with a value of any type) and custom field values, the two polymorphic
// key/value families of the API. Plain values.
#pragma once

#include <cstdint>
#include <string>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"

namespace peldor::torvane::dal25::types {

struct OptionValue {
  std::string Key;
  AnyType Value;
};
PELDOR_RECORD(OptionValue, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Value, R"(xml:"value,typeattr")"))

// An option value or a record extending it, held by reference.
struct BaseOptionValue : base::reflect::Interface {};
PELDOR_INTERFACE(BaseOptionValue, "types")

struct CustomFieldValue {
  std::int32_t Key = 0;
};
PELDOR_RECORD(CustomFieldValue, "types", PELDOR_FIELD(Key, R"(xml:"key")"))

struct CustomFieldStringValue : CustomFieldValue {
  std::string Value;
};
PELDOR_RECORD(CustomFieldStringValue, "types", PELDOR_BASE(CustomFieldValue, ""),
              PELDOR_FIELD(Value, R"(xml:"value")"))

// A custom field value or a record extending it, held by reference.
struct BaseCustomFieldValue : base::reflect::Interface {};
PELDOR_INTERFACE(BaseCustomFieldValue, "types")

struct CustomFieldDef {
  std::int32_t Key = 0;
  std::string Name;
  std::string Type;
  std::string ManagedObjectType;
};
PELDOR_RECORD(CustomFieldDef, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Name, R"(xml:"name")"), PELDOR_FIELD(Type, R"(xml:"type")"),
              PELDOR_FIELD(ManagedObjectType, R"(xml:"managedObjectType,omitempty")"))

PELDOR_DAL25_ARRAY_OF(OptionValue, types::BaseOptionValue,
                      R"(xml:"OptionValue,omitempty,typeattr")")
PELDOR_DAL25_ARRAY_OF(CustomFieldValue, types::BaseCustomFieldValue,
                      R"(xml:"CustomFieldValue,omitempty,typeattr")")
PELDOR_DAL25_ARRAY_OF(CustomFieldDef, types::CustomFieldDef, R"(xml:"CustomFieldDef,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_OPTION_VALUE_RECORDS(X)                  \
  X(::peldor::torvane::dal25::types::OptionValue)             \
  X(::peldor::torvane::dal25::types::CustomFieldValue)        \
  X(::peldor::torvane::dal25::types::CustomFieldStringValue)  \
  X(::peldor::torvane::dal25::types::CustomFieldDef)          \
  X(::peldor::torvane::dal25::types::ArrayOfOptionValue)      \
  X(::peldor::torvane::dal25::types::ArrayOfCustomFieldValue) \
  X(::peldor::torvane::dal25::types::ArrayOfCustomFieldDef)
PELDOR_DAL25_OPTION_VALUE_RECORDS(PELDOR_DAL25_EXTERN)
