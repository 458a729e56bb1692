// What a pre-check of a management server found.
#pragma once

#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/kxq_account.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct PrecheckResult {
  std::optional<models::KxqAccount> KxqAccount;
  // Spelled so in the API.
  std::string ResgisteredWithHostname;

  friend bool operator==(const PrecheckResult&, const PrecheckResult&) = default;
};
PELDOR_RECORD(PrecheckResult, "models", PELDOR_FIELD(KxqAccount, R"(json:"kxqAccount")"),
              PELDOR_FIELD(ResgisteredWithHostname, R"(json:"resgisteredWithHostname,omitempty")"))

}  // namespace peldor::sltdiscoveryagent::models
