/*
 * Answers the liveness and readiness requests and connects the handlers to the API object.
 * AddHandlers stores closures in the API's callback slots, each owning its handler, so the
 * handlers live as long as those slots. A liveness or readiness call decides its answer, records a
 * span with the same status code, and returns a responder. The metrics slot also receives the
 * authenticated principal.
 */
#include "oaprestserver/handlers/handlers.h"

#include "base/http/header.h"
#include "base/trace/carrier.h"
#include "oaprestserver/auth/auth.h"
#include "oaprestserver/handlers/logger.h"
#include "oaprestserver/models/error.h"
#include "pcommon/health_status.h"

namespace peldor::oaprestserver::handlers {
namespace {

namespace server = base::openapi::server;

// The request's headers as span propagation reads them. What the tracer writes back (the new
// span's context) is not needed after the handler, so it is dropped instead of copying the
// headers.
class RequestCarrier final : public base::trace::HeaderCarrier {
 public:
  // Keeps only a reference, so the carrier must not outlive the request's headers.
  explicit RequestCarrier(const base::http::Header& header) : header_(header) {}
  void ForeachKey(
      const std::function<void(std::string_view, std::string_view)>& fn) const override {
    for (const auto& [name, value] : header_.Fields()) fn(name, value);
  }
  void Set(std::string_view, std::string_view) override {}
  void Del(std::string_view) override {}

 private:
  const base::http::Header& header_;
};

// A server span for the request, tagged with the status it is answered with and finished.
void TraceAnswer(tracing::TraceHelper& helper, const base::http::Request& request,
                 std::string_view operation, int64_t status) {
  // The carrier and the request view are locals that refer to the caller's request, and the span
  // is created and finished before they go away. The status is passed in separately from the
  // responder, so callers must keep the two equal.
  RequestCarrier carrier(request.header);
  tracing::HTTPRequest r{request.method, request.target, carrier};
  std::shared_ptr<base::trace::Span> span = helper.CreateSpanFromHTTPRequest(r, operation);
  span->SetTag("http.status_code", status);
  span->Finish();
}

}  // namespace

server::Responder livenessHandler::Handle(
    const operations::liveness::GetLivenessParams& params) const {
  Loggers().Logger().Debug("OAP peldor aliveness is requested");
  // Only HEALTHY gives 200; any other health value falls through to the 500 answer.
  if (monitor_->GetHealth() == pcommon::HealthStatus_HEALTHY) {
    TraceAnswer(*traceHelper_, *params.HTTPRequest, "getLiveness", 200);
    return server::MakeResponder(
        operations::liveness::GetLivenessOK{}.WithPayload("OAP peldor service is alive"));
  }
  TraceAnswer(*traceHelper_, *params.HTTPRequest, "getLiveness", 500);
  return server::MakeResponder(operations::liveness::GetLivenessInternalServerError{}.WithPayload(
      models::Error{500, "OAP peldor service is not alive"}));
}

server::Responder readinessHandler::Handle(
    const operations::readiness::GetReadinessParams& params) const {
  Loggers().Logger().Debug("OAP peldor readiness is requested");
  // No condition is checked, so the span's status is the constant 200.
  TraceAnswer(*traceHelper_, *params.HTTPRequest, "getReadiness", 200);
  return server::MakeResponder(
      operations::readiness::GetReadinessOK{}.WithPayload("OAP peldor service is ready"));
}

void AddHandlers(const std::shared_ptr<operations::OapPeldorAPI>& api,
                 std::shared_ptr<healthmonitor::Interface> monitor,
                 std::shared_ptr<tracing::TraceHelper> traceHelper) {
  // The panic throws, so nothing below runs with a null pointer and the API object is left
  // untouched.
  if (!api || !monitor || !traceHelper) {
    Loggers().Logger().Panic(
        "Error: Arguments cannot be nil, interface implementations cannot be nil");
  }
  // The closure owns the authentication object, which therefore lives as long as the slot holds
  // it.
  api->BasicAuth = [auth = auth::NewUsernamePasswordAuth()](const std::string& user,
                                                            const std::string& password) {
    return auth->UsernamePasswordScheme(user, password);
  };
  // traceHelper is copied here and moved only into the readiness handler below, its last use. If
  // these two assignments change places, the copy and the move must change too, or the liveness
  // handler gets a null helper.
  api->LivenessGetLivenessHandler = [h = livenessHandler(std::move(monitor), traceHelper)](
                                        const operations::liveness::GetLivenessParams& params) {
    return h.Handle(params);
  };
  api->ReadinessGetReadinessHandler = [h = readinessHandler(std::move(traceHelper))](
                                          const operations::readiness::GetReadinessParams& params) {
    return h.Handle(params);
  };
  api->MetricsGetMetricsHandler = [h = metricsHandler()](
                                      const operations::metrics::GetMetricsParams& params,
                                      const std::shared_ptr<const peldor::auth::Principal>& p) {
    return h.Handle(params, p);
  };
}

}  // namespace peldor::oaprestserver::handlers
