#include "sltdiscoveryagent/client/saltrim/get_thumbprint.h"

namespace peldor::sltdiscoveryagent::client::saltrim {

base::Error GetThumbprintParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  if (!HostnameOrIP.empty()) request.query_params["hostnameOrIp"] = HostnameOrIP;
  request.query_params["port"] = std::to_string(Port);
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::saltrim
