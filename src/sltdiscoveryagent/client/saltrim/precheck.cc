#include "sltdiscoveryagent/client/saltrim/precheck.h"

namespace peldor::sltdiscoveryagent::client::saltrim {

base::Error PrecheckParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  return WriteJsonBody(request, SaltrimInfo);
}

}  // namespace peldor::sltdiscoveryagent::client::saltrim
