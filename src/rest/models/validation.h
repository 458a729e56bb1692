// The one validator of the REST records, walking their reflect descriptors.
//
// What a record's declaration tells the validator:
//   - a field that can be absent (std::optional, a nil-able list) and is not "omitempty" in its
//     json tag is required: when absent it fails with the required error (code 602, "<name> in
//     body is required"); every such field of the API is one the document requires and enforces;
//   - a present nested record is validated, and its failure list is passed up unchanged;
//   - a present list has its elements validated in order, null elements skipped; the failure of
//     the first failing element is the list's and ends its check;
//   - a text of an enumeration type (one offering EnumValuesHook) that is not empty must be one
//     of the type's values, compared exactly: else the enumeration error (code 606, "<name> in
//     body should be one of [<values>]"), named after the field that holds it.
// A record collects the failures of all its fields, in field order, into one list with code 422
// and the text "validation failure list"; without failures it yields no error.
//
// Pure functions of their argument; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type.h"
#include "base/reflect/value.h"

namespace peldor::rest::models {

// Where every failure of a request body is found.
inline constexpr const char* kBodyLocation = "body";
// The code of a value outside its enumeration.
inline constexpr int kEnumFailCode = 606;

// The payload of an enumeration error; the error's cause carries its code (606) as a
// base::http::StatusError, which the OpenAPI server runtime answers with. A required error
// carries base::openapi::ValidationFailure and a list base::openapi::CompositeValidationError.
struct EnumFailure {
  std::string Name;
  std::string In;
  std::vector<std::string> Values;
};

// "<name> in <in> should be one of [<v1> <v2> ...]".
base::Error NewEnumFailure(std::string name, std::string in, std::vector<std::string> values);

// What an enumeration type offers the validator: its allowed values in their order.
struct EnumValuesOps {
  const std::vector<std::string>& (*values)();
};
inline constexpr base::reflect::HookKey kEnumValuesHookKey{"rest.models.enum-values"};

// The hook of an enumeration type E with a static `Values()`; offer it with
// PELDOR_HOOKS(E, EnumValuesHook<E>()).
template <class E>
base::reflect::Hook EnumValuesHook() {
  static constexpr EnumValuesOps ops{&E::Values};
  return {&kEnumValuesHookKey, &ops};
}

// Validates the value `v` refers to: a record as described above, an enumeration value on its
// own (its error then has an empty name, so its text begins with a blank), anything else
// always valid.
base::Error ValidateValue(base::reflect::Value v);

}  // namespace peldor::rest::models
