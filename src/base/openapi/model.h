// What every model of a generated API offers: validation of its required members, and its JSON
// as bytes.
//
// A model is a record declared with base::reflect. Its required members are exactly the members
// it holds as optional values (std::optional, a nil-able list), so that an absent member differs
// from an empty one; validation tests only that they are present (a nested record's own members
// are not examined, an empty list passes). A list model is a list of optional models.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/reflect/value.h"

namespace peldor::base::openapi {

// The payload of one failed rule: "<name> in <in> is required".
struct ValidationFailure {
  std::string Name;
  std::string In;
};

// The payload of "validation failure list": every failure of one record, in member order.
struct CompositeValidationError {
  std::vector<Error> Errors;
};

Error RequiredFailure(std::string name, std::string in);

// Checks the required members of the record `model` refers to; no error when all are present.
Error ValidateRecord(reflect::Value model);

template <class M>
Error Validate(const M& model) {
  return ValidateRecord(reflect::Value::Of(const_cast<M&>(model)));
}

// Validates the present elements in order; the first failure is the list's. A single failure
// gets the element's index put before the member's name.
template <class M>
Error Validate(const std::vector<std::optional<M>>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) continue;
    Error err = Validate(*list[i]);
    if (!err) continue;
    if (const ValidationFailure* one = err.As<ValidationFailure>()) {
      return RequiredFailure(std::to_string(i) + "." + one->Name, one->In);
    }
    return err;
  }
  return {};
}

// The model's JSON; an absent model gives no bytes and no error.
template <class M>
Result<std::string> MarshalBinary(const M* model) {
  if (model == nullptr) return {};
  return json::Marshal(*model);
}

// Decodes `bytes` into a fresh model that then replaces `model` whole; on failure `model` is
// left as it was.
template <class M>
Error UnmarshalBinary(std::string_view bytes, M& model) {
  M fresh{};
  json::ParseOptions options;
  options.max_depth = 1000;
  if (Error err = json::Unmarshal(bytes, fresh, options)) return err;
  model = std::move(fresh);
  return {};
}

}  // namespace peldor::base::openapi
