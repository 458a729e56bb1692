// registerNewSaltrim: POST /registered-saltrims, registers a management server with the agent.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/saltrim_id.h"
#include "sltdiscoveryagent/models/saltrim_info.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class RegisterNewSaltrimParams : public base::openapi::CallSettings<RegisterNewSaltrimParams> {
 public:
  PELDOR_OPENAPI_PARAM(RegisterNewSaltrimParams, std::optional<models::SaltrimInfoToRegister>,
                       SaltrimInfo)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct RegisterNewSaltrimOp {
  static constexpr base::openapi::OperationInfo kInfo{.id = "registerNewSaltrim",
                                                      .method = "POST",
                                                      .path = "/registered-saltrims",
                                                      .success_status = 201,
                                                      .success_kind = "Created",
                                                      .bad_request = true,
                                                      .unauthorized = true};
  using Params = RegisterNewSaltrimParams;
  using Payload = models::SaltrimID;
  using ErrorPayload = models::Error;
};

using RegisterNewSaltrimCreated = base::openapi::Success<RegisterNewSaltrimOp>;
using RegisterNewSaltrimBadRequest = base::openapi::BadRequest<RegisterNewSaltrimOp>;
using RegisterNewSaltrimUnauthorized = base::openapi::Unauthorized<RegisterNewSaltrimOp>;
using RegisterNewSaltrimReader = base::openapi::Reader<RegisterNewSaltrimOp>;

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
