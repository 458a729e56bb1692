// precheck: POST /saltrim/precheck, checks that a management server can be registered.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/precheck_result.h"
#include "sltdiscoveryagent/models/saltrim_info.h"

namespace peldor::sltdiscoveryagent::client::saltrim {

class PrecheckParams : public base::openapi::CallSettings<PrecheckParams> {
 public:
  PELDOR_OPENAPI_PARAM(PrecheckParams, std::optional<models::SaltrimInfoToPrecheck>, SaltrimInfo)

  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct PrecheckOp {
  static constexpr base::openapi::OperationInfo kInfo{.id = "precheck",
                                                      .method = "POST",
                                                      .path = "/saltrim/precheck",
                                                      .bad_request = true,
                                                      .unauthorized = true};
  using Params = PrecheckParams;
  using Payload = models::PrecheckResult;
  using ErrorPayload = models::Error;
};

using PrecheckOK = base::openapi::Success<PrecheckOp>;
using PrecheckBadRequest = base::openapi::BadRequest<PrecheckOp>;
using PrecheckUnauthorized = base::openapi::Unauthorized<PrecheckOp>;
using PrecheckReader = base::openapi::Reader<PrecheckOp>;

}  // namespace peldor::sltdiscoveryagent::client::saltrim
