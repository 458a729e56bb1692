// The operation "getLiveness" (GET /liveness, no authentication): is the agent alive?
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/openapi/server/responders.h"
#include "oaprestserver/models/error.h"

namespace peldor::oaprestserver::restapi::operations::liveness {

namespace server = base::openapi::server;

struct GetLivenessParams : server::RequestParams {};

// 200 with a text (written as a JSON string and a line feed).
using GetLivenessOK = server::PayloadResponder<200, std::string>;
// 500 with an Error; the status alone when there is none.
using GetLivenessInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using GetLivenessHandler = std::function<server::Responder(const GetLivenessParams& params)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetLiveness(GetLivenessHandler handler) {
  return server::NewOperation<GetLivenessParams>(
      [handler = std::move(handler)](const GetLivenessParams& params,
                                     const server::OperationRequest&) { return handler(params); });
}

}  // namespace peldor::oaprestserver::restapi::operations::liveness
