// getReadiness: GET /readiness, whether the agent is ready to serve.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/call_settings.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"

namespace peldor::sltdiscoveryagent::client::readiness {

class GetReadinessParams : public base::openapi::CallSettings<GetReadinessParams> {
 public:
  // The time-out, then the parameters in member order.
  base::Error WriteToRequest(base::openapi::ClientRequest& request) const;
};

struct GetReadinessOp {
  static constexpr base::openapi::OperationInfo kInfo{
      .id = "getReadiness", .method = "GET", .path = "/readiness"};
  using Params = GetReadinessParams;
  using Payload = std::string;
};

using GetReadinessOK = base::openapi::Success<GetReadinessOp>;
using GetReadinessReader = base::openapi::Reader<GetReadinessOp>;

}  // namespace peldor::sltdiscoveryagent::client::readiness
