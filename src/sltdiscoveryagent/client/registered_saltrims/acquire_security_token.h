// acquireSecurityToken: GET /registered-saltrims/{id}/token/{tokenType}, a token of the given type
// for a registered management server.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/security_token.h"

namespace peldor::sltdiscoveryagent::client::registered_saltrims {

class AcquireSecurityTokenParams : public base::openapi::CallSettings<AcquireSecurityTokenParams> {
 public:
  PELDOR_OPENAPI_PARAM(AcquireSecurityTokenParams, std::string, ID)
  PELDOR_OPENAPI_PARAM(AcquireSecurityTokenParams, std::optional<std::string>, TokenRole)
  PELDOR_OPENAPI_PARAM(AcquireSecurityTokenParams, std::string, TokenType)

  // The defaults of the API's description, for a call made without a record.
  void SetDefaults();

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct AcquireSecurityTokenOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "acquireSecurityToken",
      .method = "GET",
      .path = "/registered-saltrims/{id}/token/{tokenType}",
      .bad_request = true,
      .unauthorized = true};
  using Params = AcquireSecurityTokenParams;
  using Payload = models::SecurityToken;
  using ErrorPayload = models::Error;
};

using AcquireSecurityTokenOK = base::openapi::Success<AcquireSecurityTokenOp>;
using AcquireSecurityTokenBadRequest = base::openapi::BadRequest<AcquireSecurityTokenOp>;
using AcquireSecurityTokenUnauthorized = base::openapi::Unauthorized<AcquireSecurityTokenOp>;
using AcquireSecurityTokenReader = base::openapi::Reader<AcquireSecurityTokenOp>;

}  // namespace peldor::sltdiscoveryagent::client::registered_saltrims
