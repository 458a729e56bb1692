#include "sltdiscoveryagent/client/registered_saltrims/list_saltrims.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

base::Error ListSaltrimsParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
