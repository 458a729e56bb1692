// The operation "getTimeSerieses" (GET /data/time-series, any of Basic, SAMLToken, SessionID):
// answers stored time series.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/restapi/operations/data/data_query_params.h"

namespace peldor::rest::restapi::operations::data {

namespace server = base::openapi::server;

struct GetTimeSeriesesParams : DataQueryParams {};

// 500 with an Error; the status alone when there is none.
using GetTimeSeriesesInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using GetTimeSeriesesHandler = std::function<server::Responder(
    const GetTimeSeriesesParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetTimeSerieses(GetTimeSeriesesHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::data
