// A token handed out by the agent. The token is a secret: never logged.
#pragma once

#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct SecurityToken {
  std::string Token;

  friend bool operator==(const SecurityToken&, const SecurityToken&) = default;
};
PELDOR_RECORD(SecurityToken, "models", PELDOR_FIELD(Token, R"(json:"token,omitempty")"))

}  // namespace peldor::sltdiscoveryagent::models
