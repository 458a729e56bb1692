#include "sltdiscoveryagent/client/registered_saltrims/register_new_saltrim.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

base::Error RegisterNewSaltrimParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  return WriteJsonBody(request, SaltrimInfo);
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
