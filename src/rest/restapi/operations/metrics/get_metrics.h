// The operation "getMetrics" (GET /metrics, any of Basic, SAMLToken, SessionID): lists the metrics.
// It has no responders: its default handler answers 501, after authentication and binding
// ran as for any other operation.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::metrics {

namespace server = base::openapi::server;

struct GetMetricsParams : server::RequestParams {};

using GetMetricsHandler = std::function<server::Responder(
    const GetMetricsParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetMetrics(GetMetricsHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::metrics
