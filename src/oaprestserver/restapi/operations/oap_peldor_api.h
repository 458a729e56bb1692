// The API object of the agent REST API: the document, one handler per operation, the basic
// authentication of "/metrics", the authorizer, the codecs and the error writer, offered to the
// OpenAPI server runtime (base/openapi/server) that routes and answers requests.
//
// Every field is set before serving (NewOapPeldorAPI fills them with defaults: 501 placeholders,
// an authorizer that accepts every authenticated caller) and only read afterwards; the route
// table takes the handler fields' values when it is first used, the basic authentication reads
// BasicAuth on every request. Serving reads the object from many threads at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/principal.h"
#include "base/errors/error.h"
#include "base/openapi/server/api.h"
#include "base/openapi/server/context.h"
#include "base/openapi/server/route_table.h"
#include "base/stdlog/stdlog.h"
#include "oaprestserver/restapi/operations/liveness/get_liveness.h"
#include "oaprestserver/restapi/operations/metrics/get_metrics.h"
#include "oaprestserver/restapi/operations/readiness/get_readiness.h"

namespace peldor::oaprestserver::restapi::operations {

namespace server = base::openapi::server;

// The basic authentication: the caller, or an error whose code is the answer's status.
using BasicAuthFunc = std::function<base::Result<std::shared_ptr<const peldor::auth::Principal>>(
    const std::string& user, const std::string& password)>;

class OapPeldorAPI final : public server::RoutableAPI {
 public:
  explicit OapPeldorAPI(std::shared_ptr<const server::Document> spec);

  std::shared_ptr<const server::Document> spec;
  std::map<std::string, server::Consumer> customConsumers;
  std::map<std::string, server::Producer> customProducers;
  std::string defaultConsumes = std::string(server::kJSONMime);
  std::string defaultProduces = std::string(server::kJSONMime);

  // The runtime's authenticator factories.
  server::BasicAuthenticatorFactory BasicAuthenticator = server::BasicAuthFactory();
  server::APIKeyAuthenticatorFactory APIKeyAuthenticator = server::APIKeyAuthFactory();
  server::BearerAuthenticatorFactory BearerAuthenticator = server::BearerAuthFactory();

  server::Consumer JSONConsumer = server::JSONConsumer();
  server::Producer JSONProducer = server::JSONProducer();

  BasicAuthFunc BasicAuth;
  server::AuthorizerFunc APIAuthorizer = server::AllowAll();

  liveness::GetLivenessHandler LivenessGetLivenessHandler;
  metrics::GetMetricsHandler MetricsGetMetricsHandler;
  readiness::GetReadinessHandler ReadinessGetReadinessHandler;

  server::ErrorWriter ServeError = server::ServeError;
  // Called when every listener stopped in time at shutdown.
  std::function<void()> ServerShutdown = [] {};
  // Where the server's own messages go when set; the server's plain dated lines otherwise.
  base::stdlog::Printer Logger;

  // The runtime's handler chain over this API (the route table built on first use). Fails as
  // APIContext::APIHandler does.
  base::Result<base::http::Handler> Serve(server::APIContext::Builder builder = {});

  std::optional<server::OperationHandler> HandlerFor(std::string_view method,
                                                     std::string_view path) const override;
  std::map<std::string, server::Authenticator> AuthenticatorsFor(
      const std::map<std::string, server::SecurityScheme>& schemes) const override;
  server::AuthorizerFunc Authorizer() const override { return APIAuthorizer; }
  std::map<std::string, server::Consumer> ConsumersFor(
      const std::vector<std::string>& mediaTypes) const override;
  std::map<std::string, server::Producer> ProducersFor(
      const std::vector<std::string>& mediaTypes) const override;
  server::ErrorWriter ServeErrorFor(std::string_view) const override { return ServeError; }
  std::string DefaultConsumes() const override { return defaultConsumes; }
  std::string DefaultProduces() const override { return defaultProduces; }

 private:
  void initHandlerCache() const;

  mutable std::once_flag handlersBuilt_;
  mutable server::RouteTable handlers_;
};

// The API object over the loaded document with its defaults: every operation answers 501
// "operation <Tag><OperationId> has not yet been implemented", and BasicAuth refuses with 501
// "basic auth  (Basic) has not yet been implemented", until the program's handlers replace them.
std::shared_ptr<OapPeldorAPI> NewOapPeldorAPI(std::shared_ptr<const server::Document> spec);

}  // namespace peldor::oaprestserver::restapi::operations
