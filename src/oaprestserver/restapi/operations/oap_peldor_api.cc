/*
 * Connects the program's handlers and authentication to the OpenAPI runtime. The constructor fills
 * the fields with placeholders, the program replaces them, and Serve hands the object to a runtime
 * context that calls back for routes, authenticators and codecs. The route table is built from the
 * handler fields at the first lookup, so a handler replaced after that is not picked up.
 */
#include "oaprestserver/restapi/operations/oap_peldor_api.h"

namespace peldor::oaprestserver::restapi::operations {
namespace {

server::Responder NotYet(const char* handler) {
  return server::NotImplementedResponder(std::string("operation ") + handler +
                                         " has not yet been implemented");
}

}  // namespace

OapPeldorAPI::OapPeldorAPI(std::shared_ptr<const server::Document> document)
    : spec(std::move(document)),
      BasicAuth([](const std::string&, const std::string&) {
        // A null principal with an error: the request is refused before the metrics handler is
        // reached.
        return base::Result<std::shared_ptr<const peldor::auth::Principal>>{
            nullptr, server::NotImplemented("basic auth  (Basic) has not yet been implemented")};
      }),
      LivenessGetLivenessHandler(
          [](const liveness::GetLivenessParams&) { return NotYet("LivenessGetLiveness"); }),
      MetricsGetMetricsHandler([](const metrics::GetMetricsParams&,
                                  const std::shared_ptr<const peldor::auth::Principal>&) {
        return NotYet("MetricsGetMetrics");
      }),
      ReadinessGetReadinessHandler(
          [](const readiness::GetReadinessParams&) { return NotYet("ReadinessGetReadiness"); }) {}

std::shared_ptr<OapPeldorAPI> NewOapPeldorAPI(std::shared_ptr<const server::Document> spec) {
  return std::make_shared<OapPeldorAPI>(std::move(spec));
}

void OapPeldorAPI::initHandlerCache() const {
  handlers_.Add("GET", "/liveness", liveness::NewGetLiveness(LivenessGetLivenessHandler));
  handlers_.Add("GET", "/metrics", metrics::NewGetMetrics(MetricsGetMetricsHandler));
  handlers_.Add("GET", "/readiness", readiness::NewGetReadiness(ReadinessGetReadinessHandler));
}

std::optional<server::OperationHandler> OapPeldorAPI::HandlerFor(std::string_view method,
                                                                 std::string_view path) const {
  // Concurrent first lookups wait here until one of them has filled the table; later ones only
  // read it.
  std::call_once(handlersBuilt_, [this] { initHandlerCache(); });
  return handlers_.Find(method, path);
}

std::map<std::string, server::Authenticator> OapPeldorAPI::AuthenticatorsFor(
    const std::map<std::string, server::SecurityScheme>& schemes) const {
  std::map<std::string, server::Authenticator> out;
  for (const auto& [name, scheme] : schemes) {
    // Schemes with another name get no entry in the result.
    if (name != "Basic") continue;
    // BasicAuth is read on every request, so a handler installed later takes effect.
    out[name] = BasicAuthenticator([this](const std::string& user, const std::string& password) {
      // The lambda holds this object's address, so the object must outlive the authenticators it
      // gives out.
      auto [principal, err] = BasicAuth(user, password);
      // The principal passes into the runtime's pointer type here; NewGetMetrics casts it back.
      return base::Result<server::PrincipalPtr>{std::move(principal), std::move(err)};
    });
  }
  return out;
}

std::map<std::string, server::Consumer> OapPeldorAPI::ConsumersFor(
    const std::vector<std::string>& mediaTypes) const {
  return server::CodecsFor(mediaTypes, JSONConsumer, customConsumers);
}

std::map<std::string, server::Producer> OapPeldorAPI::ProducersFor(
    const std::vector<std::string>& mediaTypes) const {
  return server::CodecsFor(mediaTypes, JSONProducer, customProducers);
}

base::Result<base::http::Handler> OapPeldorAPI::Serve(server::APIContext::Builder builder) {
  // The object cannot be copied because of its once_flag, so the context works on this very
  // instance, which must outlive the handler.
  return server::APIContext(spec, *this).APIHandler(std::move(builder));
}

}  // namespace peldor::oaprestserver::restapi::operations
