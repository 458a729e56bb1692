// What every REST record, enumeration and plain text type offers, through one generic walk of
// its reflect descriptor (no code per record):
//   Validate        its checks (validation.h); no error when they all pass;
//   MarshalBinary   its JSON, as Go's encoder writes it ("<", ">" and "&" escaped); a null
//                   record gives no bytes and no error;
//   UnmarshalBinary decodes JSON into a fresh record that then replaces the receiver whole; on
//                   failure the receiver is left as it was. A member matches a field by its exact
//                   JSON name, else without regard to case; unknown members are ignored; absent
//                   and null members leave a field at its zero value (absent for optional ones);
//                   nesting deeper than kMaxBodyDepth is refused.
//   ProduceJSON     the JSON the REST API answers with (see below).
// The OpenAPI document's string formats constrain none of these records, so Validate takes no
// registry of them. All are pure functions; safe from any thread for distinct values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "base/openapi/model.h"
#include "base/reflect/value.h"
#include "rest/models/validation.h"

namespace peldor::rest::models {

// The deepest nesting of arrays and objects accepted in a request body.
inline constexpr size_t kMaxBodyDepth = 1000;

// The parse options of a request body: the depth limit above.
base::json::ParseOptions BodyParseOptions();

template <class M>
base::Error Validate(const M& model) {
  return ValidateValue(base::reflect::Value::Of(const_cast<M&>(model)));
}

using base::openapi::MarshalBinary;
using base::openapi::UnmarshalBinary;

// The answer body of `payload` (a record, a list of records or a plain text) as the REST API's
// JSON producer writes it: "<", ">" and "&" left as they are (the API's clients read JSON, not
// HTML, and a memo must come back as it was given) and a line feed after the value.
base::Result<std::string> ProduceJSON(base::reflect::Value payload);

template <class T>
base::Result<std::string> ProduceJSON(const T& payload) {
  return ProduceJSON(base::reflect::Value::Of(const_cast<T&>(payload)));
}

}  // namespace peldor::rest::models
