// The operation "getDataPoints" (GET /data/data-point, any of Basic, SAMLToken, SessionID): answers
// stored data points.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/catalogue.h"

namespace peldor::rest::restapi::operations::data {

namespace server = base::openapi::server;

struct GetDataPointsParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> Cid;
  std::optional<std::string> End;
  std::optional<std::string> Metric;
  std::optional<std::string> Ordered;
  std::optional<std::string> Start;
  std::optional<std::string> TypeXYZ;
  std::optional<std::string> Types;

  static auto Descriptors() {
    return std::tuple{
        server::QueryParam<GetDataPointsParams>{"cid", &GetDataPointsParams::Cid},
        server::QueryParam<GetDataPointsParams>{"end", &GetDataPointsParams::End},
        server::QueryParam<GetDataPointsParams>{"metric", &GetDataPointsParams::Metric},
        server::QueryParam<GetDataPointsParams>{"ordered", &GetDataPointsParams::Ordered},
        server::QueryParam<GetDataPointsParams>{"start", &GetDataPointsParams::Start},
        server::QueryParam<GetDataPointsParams>{"type.XYZ", &GetDataPointsParams::TypeXYZ},
        server::QueryParam<GetDataPointsParams>{"types", &GetDataPointsParams::Types}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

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
