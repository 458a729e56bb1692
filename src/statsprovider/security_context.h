// The credentials a provider call carries. AccessToken is a secret in both records: it is never
// logged, never put into an error text, and only written into the request it authorises.
#pragma once

#include <string>

#include "base/reflect/type_of.h"

namespace peldor::statsprovider {

// What an AuthProvider gives: the security scheme and the token.
struct SecurityContext {
  std::string SchemeID;
  std::string AccessToken;
};

// The security context of the dwix JSON-RPC requests to a QBX host's stats provider; both keys
// are always written.
struct DwixSecurityContext {
  std::string SchemeID;
  std::string AccessToken;

  bool empty() const { return SchemeID.empty() && AccessToken.empty(); }
};
PELDOR_RECORD(DwixSecurityContext, "statsprovider", PELDOR_FIELD(SchemeID, R"(json:"schemeId")"),
              PELDOR_FIELD(AccessToken, R"(json:"accessToken")"))

}  // namespace peldor::statsprovider
