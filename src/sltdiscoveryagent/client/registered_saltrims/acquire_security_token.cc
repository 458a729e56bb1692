#include "sltdiscoveryagent/client/registered_saltrims/acquire_security_token.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

void AcquireSecurityTokenParams::SetDefaults() { TokenRole = "readonly"; }

base::Error AcquireSecurityTokenParams::WriteToRequest(
    base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  request.path_params["id"] = ID;
  if (TokenRole && !TokenRole->empty()) request.query_params["tokenRole"] = *TokenRole;
  request.path_params["tokenType"] = TokenType;
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
