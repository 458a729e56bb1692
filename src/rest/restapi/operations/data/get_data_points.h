// The operation "getDataPoints" (GET /data/data-point, any of Basic, SAMLToken, SessionID): answers
// stored data points.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/catalogue.h"
#include "rest/restapi/operations/data/data_query_params.h"

namespace peldor::rest::restapi::operations::data {

namespace server = base::openapi::server;

struct GetDataPointsParams : DataQueryParams {};

// 200 with a list of DataPoint, [] when empty.
using GetDataPointsOK = server::PayloadResponder<200, std::vector<models::DataPoint>>;
// 409 with an Error; the status alone when there is none.
using GetDataPointsConflict = server::PayloadResponder<409, std::optional<models::Error>>;
// 500 with an Error; the status alone when there is none.
using GetDataPointsInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using GetDataPointsHandler = std::function<server::Responder(
    const GetDataPointsParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetDataPoints(GetDataPointsHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::data
