// The operation "getMetrics" (GET /metrics, HTTP basic): the service's telemetry in the
// Prometheus text exposition format. Its handler answers with a responder of its own, which
// writes the exposition itself.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/responders.h"

namespace peldor::oaprestserver::restapi::operations::metrics {

namespace server = base::openapi::server;

struct GetMetricsParams : server::RequestParams {};

// `principal` is the caller the basic authentication accepted.
using GetMetricsHandler = std::function<server::Responder(
    const GetMetricsParams& params,
    const std::shared_ptr<const peldor::auth::Principal>& principal)>;

// The operation as the API's route table holds it. The API's basic authentication yields
// peldor::auth::Principal values only, which is what makes the principal's cast here sound.
inline server::OperationHandler NewGetMetrics(GetMetricsHandler handler) {
  return server::NewOperation<GetMetricsParams>([handler = std::move(handler)](
                                                    const GetMetricsParams& params,
                                                    const server::OperationRequest& r) {
    return handler(params, std::static_pointer_cast<const peldor::auth::Principal>(r.principal));
  });
}

}  // namespace peldor::oaprestserver::restapi::operations::metrics
