// The error body of the agent REST API: {"code": <status>, "message": <text>}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/errors/error.h"
#include "base/openapi/model.h"
#include "base/reflect/type_of.h"

namespace peldor::oaprestserver::models {

// General error model for OAP peldor responses. Both members are required.
struct Error {
  std::optional<std::int64_t> Code;
  std::optional<std::string> Message;

  friend bool operator==(const Error&, const Error&) = default;
};
PELDOR_RECORD(Error, "models", PELDOR_FIELD(Code, R"(json:"code")"),
              PELDOR_FIELD(Message, R"(json:"message")"))

// Each missing member is one failure ("code in body is required", "message in body is
// required"), gathered under "validation failure list"; nothing when both are present.
inline base::Error Validate(const Error& e) { return base::openapi::Validate(e); }

}  // namespace peldor::oaprestserver::models
