// The body of a refused request (status 400).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct Error {
  std::optional<std::int32_t> Code;
  std::optional<std::string> Message;
  std::optional<std::int32_t> Status;

  friend bool operator==(const Error&, const Error&) = default;
};
PELDOR_RECORD(Error, "models", PELDOR_FIELD(Code, R"(json:"code")"),
              PELDOR_FIELD(Message, R"(json:"message")"), PELDOR_FIELD(Status, R"(json:"status")"))

}  // namespace peldor::sltdiscoveryagent::models
