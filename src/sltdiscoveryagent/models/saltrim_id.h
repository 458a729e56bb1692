// The id the agent gave a newly registered management server.
#pragma once

#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct SaltrimID {
  std::string GUID;

  friend bool operator==(const SaltrimID&, const SaltrimID&) = default;
};
PELDOR_RECORD(SaltrimID, "models", PELDOR_FIELD(GUID, R"(json:"guid,omitempty")"))

}  // namespace peldor::sltdiscoveryagent::models
