/*
 * Fills in the defaults of a token request and writes its parameters into the path and query.
 */
#include "sltdiscoveryagent/client/q_b_x_hosts/acquire_host_token.h"

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {

// ID and Name get no default here, so they stay as they were.
void AcquireHostTokenParams::SetDefaults() {
  TokenType = "jwt";
  TokenFormat = "tokenText";
  TokenRole = "readonly";
}

base::Error AcquireHostTokenParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  request.path_params["id"] = ID;
  request.path_params["name"] = Name;
  // An empty format is left out of the query, not sent as a blank value.
  if (!TokenFormat.empty()) request.query_params["tokenFormat"] = TokenFormat;
  // Unset and empty roles are both left out.
  if (TokenRole && !TokenRole->empty()) request.query_params["tokenRole"] = *TokenRole;
  request.path_params["tokenType"] = TokenType;
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
