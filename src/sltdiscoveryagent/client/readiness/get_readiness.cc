/*
 * Writes a readiness request, which has no parameters of its own beyond the shared call settings.
 */
#include "sltdiscoveryagent/client/readiness/get_readiness.h"

namespace peldor::sltdiscoveryagent::client::readiness {

base::Error GetReadinessParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::readiness
