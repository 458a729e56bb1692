// acquireHostToken: GET /registered-saltrims/{id}/hosts/{name}/token/{tokenType}, a token for one
// QBX host that the registered management server knows by name.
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

namespace peldor::sltdiscoveryagent::client::q_b_x_hosts {

class AcquireHostTokenParams : public base::openapi::CallSettings<AcquireHostTokenParams> {
 public:
  PELDOR_OPENAPI_PARAM(AcquireHostTokenParams, std::string, ID)
  PELDOR_OPENAPI_PARAM(AcquireHostTokenParams, std::string, Name)
  PELDOR_OPENAPI_PARAM(AcquireHostTokenParams, std::string, TokenFormat)
  PELDOR_OPENAPI_PARAM(AcquireHostTokenParams, std::optional<std::string>, TokenRole)
  PELDOR_OPENAPI_PARAM(AcquireHostTokenParams, std::string, TokenType)

  // The defaults of the API's description, for a call made without a record.
  void SetDefaults();

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct AcquireHostTokenOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "acquireHostToken",
      .method = "GET",
      .path = "/registered-saltrims/{id}/hosts/{name}/token/{tokenType}",
      .bad_request = true,
      .unauthorized = true};
  using Params = AcquireHostTokenParams;
  using Payload = models::SecurityToken;
  using ErrorPayload = models::Error;
};

using AcquireHostTokenOK = base::openapi::Success<AcquireHostTokenOp>;
using AcquireHostTokenBadRequest = base::openapi::BadRequest<AcquireHostTokenOp>;
using AcquireHostTokenUnauthorized = base::openapi::Unauthorized<AcquireHostTokenOp>;
using AcquireHostTokenReader = base::openapi::Reader<AcquireHostTokenOp>;

}  // namespace peldor::sltdiscoveryagent::client::q_b_x_hosts
