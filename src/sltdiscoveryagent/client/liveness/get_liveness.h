// getLiveness: GET /liveness, whether the agent is alive.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"

namespace peldor::sltdiscoveryagent::client::liveness {

class GetLivenessParams : public base::openapi::CallSettings<GetLivenessParams> {
 public:
  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct GetLivenessOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "getLiveness", .method = "GET", .path = "/liveness"};
  using Params = GetLivenessParams;
  using Payload = std::string;
};

using GetLivenessOK = base::openapi::Success<GetLivenessOp>;
using GetLivenessReader = base::openapi::Reader<GetLivenessOp>;

}  // namespace peldor::sltdiscoveryagent::client::liveness
