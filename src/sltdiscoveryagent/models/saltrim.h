// A management server registered with the agent, and the list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/certificate_thumbprint.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

// Holds one registered server as members that are all optional, so that an absent value can be
// told from an empty one: port 0 is present, a missing port is not. The record macro below ties
// each member to its JSON name.
struct Saltrim {
  std::optional<std::string> EndpointURL;
  std::optional<std::string> HostnameOrIP;
  std::optional<std::string> ID;
  std::optional<std::int64_t> Port;
  std::optional<CertificateThumbprint> TrustedThumbprint;

  friend bool operator==(const Saltrim&, const Saltrim&) = default;
};
// The package's test expects JSON members and validation failures in this order.
PELDOR_RECORD(Saltrim, "models", PELDOR_FIELD(EndpointURL, R"(json:"endpointUrl")"),
              PELDOR_FIELD(HostnameOrIP, R"(json:"hostnameOrIp")"),
              PELDOR_FIELD(ID, R"(json:"id")"), PELDOR_FIELD(Port, R"(json:"port")"),
              PELDOR_FIELD(TrustedThumbprint, R"(json:"trustedThumbprint")"))

using Saltrims = std::vector<std::optional<Saltrim>>;

}  // namespace peldor::sltdiscoveryagent::models
