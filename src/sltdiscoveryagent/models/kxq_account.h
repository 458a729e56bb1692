// The account of the KXQ cloud-services platform. The secret is never logged.
#pragma once

#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct KxqAccount {
  std::string ClientID;
  std::string ClientSecret;

  friend bool operator==(const KxqAccount&, const KxqAccount&) = default;
};
PELDOR_RECORD(KxqAccount, "models", PELDOR_FIELD(ClientID, R"(json:"clientId,omitempty")"),
              PELDOR_FIELD(ClientSecret, R"(json:"clientSecret,omitempty")"))

}  // namespace peldor::sltdiscoveryagent::models
