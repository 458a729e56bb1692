// The agent REST API's own handlers: liveness from the health monitor, readiness, and the
// metrics exposition; and AddHandlers, which installs them with the basic authentication of
// "/metrics" into the API object.
//
// The handlers keep no state of their own and serve any number of requests at once.
#pragma once

#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/responders.h"
#include "healthmonitor/healthmonitor.h"
#include "oaprestserver/restapi/operations/oap_peldor_api.h"
#include "tracing/tracing.h"

namespace peldor::oaprestserver::handlers {

namespace operations = restapi::operations;

// GET /liveness: span "getLiveness" (a child of the caller's B3 context) tagged
// "http.status_code"; 200 "OAP peldor service is alive" while the monitor says
// "HealthStatus_HEALTHY", else 500 {"code":500,"message":"OAP peldor service is not alive"}.
class livenessHandler {
 public:
  livenessHandler(std::shared_ptr<healthmonitor::Interface> monitor,
                  std::shared_ptr<tracing::TraceHelper> traceHelper)
      : monitor_(std::move(monitor)), traceHelper_(std::move(traceHelper)) {}
  base::openapi::server::Responder Handle(
      const operations::liveness::GetLivenessParams& params) const;

 private:
  std::shared_ptr<healthmonitor::Interface> monitor_;
  std::shared_ptr<tracing::TraceHelper> traceHelper_;
};

// GET /readiness: span "getReadiness"; always 200 "OAP peldor service is ready": a process that
// serves is ready, whatever its stores do.
class readinessHandler {
 public:
  explicit readinessHandler(std::shared_ptr<tracing::TraceHelper> traceHelper)
      : traceHelper_(std::move(traceHelper)) {}
  base::openapi::server::Responder Handle(
      const operations::readiness::GetReadinessParams& params) const;

 private:
  std::shared_ptr<tracing::TraceHelper> traceHelper_;
};

// GET /metrics: the process-wide metrics registry in the Prometheus text exposition format
// (gzip-compressed when the request accepts gzip), with the handler's own request counters
// "oaprestserver:metrics_handler_requests_total" (by status code) and
// "oaprestserver:metrics_handler_requests_in_flight". The principal is not used.
class metricsHandler {
 public:
  base::openapi::server::Responder Handle(
      const operations::metrics::GetMetricsParams& params,
      const std::shared_ptr<const peldor::auth::Principal>& principal) const;
};

// Installs the handlers above and the basic authentication against AGENT_SESSION_ID. A missing
// argument is a programming error: logged at panic level "Error: Arguments cannot be nil,
// interface implementations cannot be nil" (which throws).
void AddHandlers(const std::shared_ptr<operations::OapPeldorAPI>& api,
                 std::shared_ptr<healthmonitor::Interface> monitor,
                 std::shared_ptr<tracing::TraceHelper> traceHelper);

}  // namespace peldor::oaprestserver::handlers
