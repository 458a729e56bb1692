#include "sltdiscoveryagent/client/registered_saltrims/get_saltrim_trusted_roots.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

base::Error GetSaltrimTrustedRootsParams::WriteToRequest(
    base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  request.path_params["id"] = ID;
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
