// The operation "getReadiness" (GET /readiness, no authentication): is the agent ready?
#pragma once

#include <functional>
#include <string>

#include "base/openapi/server/responders.h"

namespace peldor::oaprestserver::restapi::operations::readiness {

namespace server = base::openapi::server;

struct GetReadinessParams : server::RequestParams {};

// 200 with a text (written as a JSON string and a line feed).
using GetReadinessOK = server::PayloadResponder<200, std::string>;

using GetReadinessHandler = std::function<server::Responder(const GetReadinessParams& params)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetReadiness(GetReadinessHandler handler) {
  return server::NewOperation<GetReadinessParams>(
      [handler = std::move(handler)](const GetReadinessParams& params,
                                     const server::OperationRequest&) { return handler(params); });
}

}  // namespace peldor::oaprestserver::restapi::operations::readiness
