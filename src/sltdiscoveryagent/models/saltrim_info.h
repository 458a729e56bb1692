// What the agent is told to pre-check or to register a management server. The administrator's
// password and the KXQ account's secret are secrets: never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/certificate_thumbprint.h"
#include "sltdiscoveryagent/models/kxq_account.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

// Carries the administrator's login, the server's address and its certificate thumbprint for two
// requests, the second of which also names a KXQ account. All members are optional values, so
// Validate reports a missing one while an empty string or port 0 passes. The types are separate
// records, so a change to the shared members has to be made in both.
struct SaltrimInfoToPrecheck {
  std::optional<std::string> AdminPassword;
  std::optional<std::string> AdminUserName;
  std::optional<std::string> HostnameOrIP;
  std::optional<std::int64_t> Port;
  std::optional<CertificateThumbprint> TrustedThumbprint;

  friend bool operator==(const SaltrimInfoToPrecheck&, const SaltrimInfoToPrecheck&) = default;
};
PELDOR_RECORD(SaltrimInfoToPrecheck, "models",
              PELDOR_FIELD(AdminPassword, R"(json:"adminPassword")"),
              PELDOR_FIELD(AdminUserName, R"(json:"adminUserName")"),
              PELDOR_FIELD(HostnameOrIP, R"(json:"hostnameOrIp")"),
              PELDOR_FIELD(Port, R"(json:"port")"),
              PELDOR_FIELD(TrustedThumbprint, R"(json:"trustedThumbprint")"))

struct SaltrimInfoToRegister {
  std::optional<std::string> AdminPassword;
  std::optional<std::string> AdminUserName;
  // The type is written as models::KxqAccount because the member has the same name and would
  // otherwise hide it inside the struct.
  std::optional<models::KxqAccount> KxqAccount;
  std::optional<std::string> HostnameOrIP;
  std::optional<std::int64_t> Port;
  std::optional<CertificateThumbprint> TrustedThumbprint;

  friend bool operator==(const SaltrimInfoToRegister&, const SaltrimInfoToRegister&) = default;
};
// Without kxqAccount Validate fails here, while SaltrimInfoToPrecheck has no such member to miss.
// An account given as {} is present and passes.
PELDOR_RECORD(SaltrimInfoToRegister, "models",
              PELDOR_FIELD(AdminPassword, R"(json:"adminPassword")"),
              PELDOR_FIELD(AdminUserName, R"(json:"adminUserName")"),
              PELDOR_FIELD(KxqAccount, R"(json:"kxqAccount")"),
              PELDOR_FIELD(HostnameOrIP, R"(json:"hostnameOrIp")"),
              PELDOR_FIELD(Port, R"(json:"port")"),
              PELDOR_FIELD(TrustedThumbprint, R"(json:"trustedThumbprint")"))

}  // namespace peldor::sltdiscoveryagent::models
