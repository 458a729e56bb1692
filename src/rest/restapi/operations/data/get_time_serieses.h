// The operation "getTimeSerieses" (GET /data/time-series, any of Basic, SAMLToken, SessionID):
// answers stored time series.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi::operations::data {

namespace server = base::openapi::server;

struct GetTimeSeriesesParams {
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
        server::QueryParam<GetTimeSeriesesParams>{"cid", &GetTimeSeriesesParams::Cid},
        server::QueryParam<GetTimeSeriesesParams>{"end", &GetTimeSeriesesParams::End},
        server::QueryParam<GetTimeSeriesesParams>{"metric", &GetTimeSeriesesParams::Metric},
        server::QueryParam<GetTimeSeriesesParams>{"ordered", &GetTimeSeriesesParams::Ordered},
        server::QueryParam<GetTimeSeriesesParams>{"start", &GetTimeSeriesesParams::Start},
        server::QueryParam<GetTimeSeriesesParams>{"type.XYZ", &GetTimeSeriesesParams::TypeXYZ},
        server::QueryParam<GetTimeSeriesesParams>{"types", &GetTimeSeriesesParams::Types}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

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
