#include "sltdiscoveryagent/client/registered_saltrims/get_saltrim_by_id.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

base::Error GetSaltrimByIDParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  request.path_params["id"] = ID;
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
