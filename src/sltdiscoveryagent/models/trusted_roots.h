// A management server's trusted root certificates (one PEM text each) and revocation lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct TrustedRoots {
  std::optional<std::vector<std::string>> Certificates;
  std::optional<std::vector<std::string>> Crls;

  friend bool operator==(const TrustedRoots&, const TrustedRoots&) = default;
};
PELDOR_RECORD(TrustedRoots, "models", PELDOR_FIELD(Certificates, R"(json:"certificates")"),
              PELDOR_FIELD(Crls, R"(json:"crls")"))

}  // namespace peldor::sltdiscoveryagent::models
