// getHosts: GET /registered-saltrims/{id}/hosts, the QBX hosts of a registered management server.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/host.h"

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {

// Holds the input of one getHosts call; the settings common to all operations come from the base
// class.
class GetHostsParams : public base::openapi::CallSettings<GetHostsParams> {
 public:
  // Fills {id} in the path. It is a plain string, so an ID that was never set is still written, as
  // an empty value.
  PELDOR_OPENAPI_PARAM(GetHostsParams, std::string, ID)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

// Ties the route to its parameter, success and error types at compile time. The aliases below and
// the client's Call are instantiated from it.
struct GetHostsOp {
  // The {id} placeholder has to match the "id" key that WriteToRequest sets in path_params.
  static constexpr base::openapi::OperationInfo kInfo{.id = "getHosts",
                                                      .method = "GET",
                                                      .path = "/registered-saltrims/{id}/hosts",
                                                      .bad_request = true,
                                                      .unauthorized = true};
  using Params = GetHostsParams;
  using Payload = models::Hosts;
  using ErrorPayload = models::Error;
};

using GetHostsOK = base::openapi::Success<GetHostsOp>;
using GetHostsBadRequest = base::openapi::BadRequest<GetHostsOp>;
using GetHostsUnauthorized = base::openapi::Unauthorized<GetHostsOp>;
using GetHostsReader = base::openapi::Reader<GetHostsOp>;

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
