// The API object of the REST API under "/stats": the document, one handler per operation, the
// functions of the document's three security schemes, the authorizer, the codecs and the error
// writer, offered to the OpenAPI server runtime (base/openapi/server) that routes and answers
// requests.
//
// NewPeldorAPI fills every field with a default (501 answers, authentication functions that
// answer 501, an authorizer that allows every request). Start-up then sets the real ones
// (configureAPI in rest/restapi) and calls Serve once; from then on the object is only read, by
// many request threads at once. The route table takes the handler fields' and the authorizer's
// values when Serve first builds it; the authentication functions are read on every request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/rest/handler_instances.h"
#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/openapi/server/api.h"
#include "base/openapi/server/context.h"
#include "base/stdlog/stdlog.h"
#include "rest/restapi/operations/acq_specs/create_acq_spec.h"
#include "rest/restapi/operations/acq_specs/delete_acq_spec.h"
#include "rest/restapi/operations/acq_specs/get_acq_specs.h"
#include "rest/restapi/operations/acq_specs/get_single_acq_spec.h"
#include "rest/restapi/operations/acq_specs/patch_acq_spec.h"
#include "rest/restapi/operations/config_status/get_dbs_config.h"
#include "rest/restapi/operations/config_status/get_logger_level.h"
#include "rest/restapi/operations/config_status/get_tsdb_size.h"
#include "rest/restapi/operations/config_status/patch_tsdb_size.h"
#include "rest/restapi/operations/config_status/set_logger_level.h"
#include "rest/restapi/operations/counters/get_counter_metadatas.h"
#include "rest/restapi/operations/counters/get_counters.h"
#include "rest/restapi/operations/counters/get_default_counter_metadata.h"
#include "rest/restapi/operations/counters/get_single_counter.h"
#include "rest/restapi/operations/counters/get_single_counter_metadata.h"
#include "rest/restapi/operations/data/get_data_points.h"
#include "rest/restapi/operations/data/get_time_serieses.h"
#include "rest/restapi/operations/health/get_overall_health.h"
#include "rest/restapi/operations/introspection/get_introspect.h"
#include "rest/restapi/operations/introspection/get_telemetry_counter.h"
#include "rest/restapi/operations/introspection/get_telemetry_gauge.h"
#include "rest/restapi/operations/introspection/get_telemetry_histogram.h"
#include "rest/restapi/operations/introspection/get_telemetry_meter.h"
#include "rest/restapi/operations/introspection/get_telemetry_timer.h"
#include "rest/restapi/operations/login/post_login.h"
#include "rest/restapi/operations/logout/post_logout.h"
#include "rest/restapi/operations/metrics/get_metrics.h"
#include "rest/restapi/operations/providers/get_providers.h"
#include "rest/restapi/operations/retentions/get_default_retention_plan.h"
#include "rest/restapi/operations/retentions/patch_default_retention_plan.h"
#include "rest/restapi/operations/rsrc_addr_schemas/get_rsrc_addr_schemas.h"
#include "rest/restapi/operations/rsrc_addr_schemas/get_single_rsrc_addr_schema.h"
#include "rest/restapi/operations/rsrc_addrs/get_rsrc_addrs.h"
#include "rest/restapi/operations/rsrc_addrs/get_single_rsrc_addr.h"
#include "rest/restapi/operations/rsrc_types/get_rsrc_types.h"

namespace peldor::rest::restapi::operations {

namespace server = base::openapi::server;

class PeldorAPI final : public server::RoutableAPI {
 public:
  explicit PeldorAPI(std::shared_ptr<const server::Document> spec);

  std::shared_ptr<const server::Document> spec;
  std::map<std::string, server::Consumer> customConsumers;
  std::map<std::string, server::Producer> customProducers;
  std::string defaultConsumes = std::string(server::kJSONMime);
  std::string defaultProduces = std::string(server::kJSONMime);

  // When set, Serve returns Middleware(builder) instead of the runtime's handler chain.
  std::function<base::Result<base::http::Handler>(server::APIContext::Builder)> Middleware;

  // The runtime's authenticator factories.
  std::function<server::Authenticator(server::UserPassAuthentication)> BasicAuthenticator;
  std::function<server::Authenticator(std::string name, std::string in,
                                      server::TokenAuthentication)>
      APIKeyAuthenticator;
  std::function<server::Authenticator(server::TokenAuthentication)> BearerAuthenticator;

  server::Consumer JSONConsumer = server::JSONConsumer();
  server::Producer JSONProducer = server::JSONProducer();

  // The functions of the schemes "Basic", "SAMLToken" (the header "Authorization") and
  // "SessionID" (the header "tuvora-saltrim-api-session-id"). An empty one refuses: 401
  // "unauthenticated for invalid credentials".
  auth::rest::BasicAuthFunc BasicAuth;
  auth::rest::TokenAuthFunc SAMLTokenAuth;
  auth::rest::TokenAuthFunc SessionIDAuth;
  // Judges every authenticated request, with the cleaned path the router matched. An empty one
  // refuses: 403 "authorization failed".
  auth::rest::AuthorizerFunc APIAuthorizer;

  // One handler per operation, in the order the route table is built.
  acq_specs::CreateAcqSpecHandler AcqSpecsCreateAcqSpecHandler;
  acq_specs::DeleteAcqSpecHandler AcqSpecsDeleteAcqSpecHandler;
  acq_specs::GetAcqSpecsHandler AcqSpecsGetAcqSpecsHandler;
  counters::GetCounterMetadatasHandler CountersGetCounterMetadatasHandler;
  counters::GetCountersHandler CountersGetCountersHandler;
  data::GetDataPointsHandler DataGetDataPointsHandler;
  config_status::GetDbsConfigHandler ConfigStatusGetDbsConfigHandler;
  counters::GetDefaultCounterMetadataHandler CountersGetDefaultCounterMetadataHandler;
  retentions::GetDefaultRetentionPlanHandler RetentionsGetDefaultRetentionPlanHandler;
  introspection::GetIntrospectHandler IntrospectionGetIntrospectHandler;
  config_status::GetLoggerLevelHandler ConfigStatusGetLoggerLevelHandler;
  metrics::GetMetricsHandler MetricsGetMetricsHandler;
  health::GetOverallHealthHandler HealthGetOverallHealthHandler;
  providers::GetProvidersHandler ProvidersGetProvidersHandler;
  rsrc_addr_schemas::GetRsrcAddrSchemasHandler RsrcAddrSchemasGetRsrcAddrSchemasHandler;
  rsrc_addrs::GetRsrcAddrsHandler RsrcAddrsGetRsrcAddrsHandler;
  rsrc_types::GetRsrcTypesHandler RsrcTypesGetRsrcTypesHandler;
  acq_specs::GetSingleAcqSpecHandler AcqSpecsGetSingleAcqSpecHandler;
  counters::GetSingleCounterHandler CountersGetSingleCounterHandler;
  counters::GetSingleCounterMetadataHandler CountersGetSingleCounterMetadataHandler;
  rsrc_addrs::GetSingleRsrcAddrHandler RsrcAddrsGetSingleRsrcAddrHandler;
  rsrc_addr_schemas::GetSingleRsrcAddrSchemaHandler RsrcAddrSchemasGetSingleRsrcAddrSchemaHandler;
  introspection::GetTelemetryCounterHandler IntrospectionGetTelemetryCounterHandler;
  introspection::GetTelemetryGaugeHandler IntrospectionGetTelemetryGaugeHandler;
  introspection::GetTelemetryHistogramHandler IntrospectionGetTelemetryHistogramHandler;
  introspection::GetTelemetryMeterHandler IntrospectionGetTelemetryMeterHandler;
  introspection::GetTelemetryTimerHandler IntrospectionGetTelemetryTimerHandler;
  data::GetTimeSeriesesHandler DataGetTimeSeriesesHandler;
  config_status::GetTsdbSizeHandler ConfigStatusGetTsdbSizeHandler;
  acq_specs::PatchAcqSpecHandler AcqSpecsPatchAcqSpecHandler;
  retentions::PatchDefaultRetentionPlanHandler RetentionsPatchDefaultRetentionPlanHandler;
  config_status::PatchTsdbSizeHandler ConfigStatusPatchTsdbSizeHandler;
  login::PostLoginHandler LoginPostLoginHandler;
  logout::PostLogoutHandler LogoutPostLogoutHandler;
  config_status::SetLoggerLevelHandler ConfigStatusSetLoggerLevelHandler;

  server::ErrorWriter ServeError = server::ServeError;
  // Called when every listener stopped in time at shutdown.
  std::function<void()> ServerShutdown = [] {};
  // Where the server's own messages go when set; the server's plain dated lines otherwise.
  base::stdlog::Printer Logger;

  // The whole handler chain over this API: "/swagger.json", the documentation page, the router
  // and, around each matched operation, `builder`. Builds the route table when it is empty.
  // Fails when a route names a security scheme this object has no authenticator for.
  base::Result<base::http::Handler> Serve(server::APIContext::Builder builder = {});
  // Builds the route table when it is empty, and nothing else.
  void Init();
  // The runtime context over the document and this object, made on first use.
  const server::APIContext& Context();

  // The names of what is missing ("JSONConsumer", ..., "acq_specs.CreateAcqSpecHandler", ...),
  // as the error "missing registration: <a>, <b>"; none missing: no error.
  base::Error Validate() const;

  void RegisterConsumer(std::string mediaType, server::Consumer consumer);
  void RegisterProducer(std::string mediaType, server::Producer producer);
  void SetDefaultConsumes(std::string mediaType) { defaultConsumes = std::move(mediaType); }
  void SetDefaultProduces(std::string mediaType) { defaultProduces = std::move(mediaType); }
  void SetSpec(std::shared_ptr<const server::Document> document) { spec = std::move(document); }

  std::optional<server::OperationHandler> HandlerFor(std::string_view method,
                                                     std::string_view path) const override;
  std::map<std::string, server::Authenticator> AuthenticatorsFor(
      const std::map<std::string, server::SecurityScheme>& schemes) const override;
  server::AuthorizerFunc Authorizer() const override;
  std::map<std::string, server::Consumer> ConsumersFor(
      const std::vector<std::string>& mediaTypes) const override;
  std::map<std::string, server::Producer> ProducersFor(
      const std::vector<std::string>& mediaTypes) const override;
  server::ErrorWriter ServeErrorFor(std::string_view) const override { return ServeError; }
  std::string DefaultConsumes() const override { return defaultConsumes; }
  std::string DefaultProduces() const override { return defaultProduces; }

 private:
  void initHandlerCache() const;

  std::unique_ptr<server::APIContext> context_;
  mutable std::once_flag handlersBuilt_;
  mutable std::map<std::string, std::map<std::string, server::OperationHandler>> handlers_;
};

// The API object over `spec` (the embedded document, rest/restapi/embedded_spec.h) with the
// defaults above: each operation answers 501 with the JSON string "operation <handler field
// without Handler> has not yet been implemented" and a line feed; the authentication functions
// answer 501 "basic auth  (Basic) has not yet been implemented", "api key auth (SAMLToken)
// Authorization from header param [Authorization] has not yet been implemented" and "api key
// auth (SessionID) tuvora-saltrim-api-session-id from header param
// [tuvora-saltrim-api-session-id] has not yet been implemented".
std::shared_ptr<PeldorAPI> NewPeldorAPI(std::shared_ptr<const server::Document> spec);

}  // namespace peldor::rest::restapi::operations
