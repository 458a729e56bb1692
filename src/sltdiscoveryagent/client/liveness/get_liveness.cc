/*
 * Writes a liveness request, which carries only the shared call settings because the operation has
 * no parameters.
 */
#include "sltdiscoveryagent/client/liveness/get_liveness.h"

namespace peldor::sltdiscoveryagent::client::liveness {

base::Error GetLivenessParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::liveness
