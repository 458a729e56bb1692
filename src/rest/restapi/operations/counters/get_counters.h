// The operation "getCounters" (GET /counters, any of Basic, SAMLToken, SessionID): lists the
// available counters.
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

namespace peldor::rest::restapi::operations::counters {

namespace server = base::openapi::server;

struct GetCountersParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> Cid;
  std::optional<std::string> Metric;
  std::optional<std::string> Types;

  static auto Descriptors() {
    return std::tuple{server::QueryParam<GetCountersParams>{"cid", &GetCountersParams::Cid},
                      server::QueryParam<GetCountersParams>{"metric", &GetCountersParams::Metric},
                      server::QueryParam<GetCountersParams>{"types", &GetCountersParams::Types}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 200 with a list of Counter, [] when empty.
using GetCountersOK = server::PayloadResponder<200, std::vector<models::Counter>>;
// 500 with an Error; the status alone when there is none.
using GetCountersInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using GetCountersHandler = std::function<server::Responder(
    const GetCountersParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetCounters(GetCountersHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::counters
