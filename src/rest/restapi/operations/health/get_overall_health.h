// The operation "getOverallHealth" (GET /health, no authentication): reports the service's overall
// health.
#pragma once

#include <functional>
#include <optional>

#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi::operations::health {

namespace server = base::openapi::server;

struct GetOverallHealthParams : server::RequestParams {};

// 200 with a GlobalHealth; the status alone when there is none.
using GetOverallHealthOK = server::PayloadResponder<200, std::optional<models::GlobalHealth>>;

using GetOverallHealthHandler =
    std::function<server::Responder(const GetOverallHealthParams& params)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetOverallHealth(GetOverallHealthHandler handler) {
  return server::PublicOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::health
