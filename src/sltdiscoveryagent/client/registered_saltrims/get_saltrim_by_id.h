// getSaltrimById: GET /registered-saltrims/{id}, the registration of one management server.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/saltrim.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class GetSaltrimByIDParams : public base::openapi::CallSettings<GetSaltrimByIDParams> {
 public:
  PELDOR_OPENAPI_PARAM(GetSaltrimByIDParams, std::string, ID)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct GetSaltrimByIDOp {
  static constexpr base::openapi::OperationInfo kInfo{.id = "getSaltrimById",
                                                      .method = "GET",
                                                      .path = "/registered-saltrims/{id}",
                                                      .bad_request = true,
                                                      .unauthorized = true};
  using Params = GetSaltrimByIDParams;
  using Payload = models::Saltrim;
  using ErrorPayload = models::Error;
};

using GetSaltrimByIDOK = base::openapi::Success<GetSaltrimByIDOp>;
using GetSaltrimByIDBadRequest = base::openapi::BadRequest<GetSaltrimByIDOp>;
using GetSaltrimByIDUnauthorized = base::openapi::Unauthorized<GetSaltrimByIDOp>;
using GetSaltrimByIDReader = base::openapi::Reader<GetSaltrimByIDOp>;

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
