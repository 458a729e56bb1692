/*
 * Writes a host listing request: the shared settings first, then the server's ID as a path
 * parameter.
 */
#include "sltdiscoveryagent/client/q_b_x_hosts/get_hosts.h"

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {

base::Error GetHostsParams::WriteToRequest(base::openapi::ClientRequest& request) const {
  WriteSettings(request);
  request.path_params["id"] = ID;
  return {};
}

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
