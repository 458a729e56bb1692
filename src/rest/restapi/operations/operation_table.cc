/*
 * Turns one macro row per REST operation into an OperationEntry that joins its texts to code
 * working on a PeldorAPI object. Each row names a handler field once, and the macro derives from
 * it the printed names and the functions that wrap, test and default that field. None of those
 * functions captures anything, so they convert to the plain function pointers of the entry, and
 * one table can serve several API objects, each passed in by the caller. The API object walks the
 * table to set its defaults, then to build its route map, and to check for empty handlers.
 */
#include "rest/restapi/operations/operation_table.h"

#include <string>

#include "rest/restapi/operations/peldor_api.h"

namespace peldor::rest::restapi::operations {
namespace {

// The alternatives for operations without a security list of their own, tried from left to right.
// Rows copy this list when the table is built, so the first call of Operations() has to come after
// this file's statics are initialised: an empty list in an entry means no authentication. A list
// of two or more schemes needs a named constant like this one, because the preprocessor splits
// macro arguments at commas even within braces.
const std::vector<std::string_view> kGlobal = {"Basic", "SAMLToken", "SessionID"};

// The 501 default of a handler field of type H, whichever arguments H takes.
template <class H>
H NotYetImplemented(std::string_view name) {
  // The text is built once, when the default is installed, and the handler owns it, so `name` need
  // not outlive this call. For "CountersGetCounters" it reads "operation CountersGetCounters has
  // not yet been implemented".
  std::string text = "operation " + std::string(name) + " has not yet been implemented";
  // The generic parameter pack lets one lambda fit both handler shapes: params with a principal
  // for secured operations, params alone for a public one such as getOverallHealth. The arguments
  // are ignored, and every call makes a new responder from the stored text.
  return [text](const auto&...) { return server::NotImplementedResponder(text); };
}

}  // namespace

// One row per operation; `Field` is the handler field (tag and operation in capitals).
#define PELDOR_OPERATION(Method, Path, Tag, Pkg, Field, Op, Id, Security)               \
  OperationEntry {                                                                      \
    Method, Path, Tag, Id, #Field "Handler", #Pkg, #Op "Handler", Security,             \
        &server::DeclaredParams<Pkg::Op##Params>,                                       \
        [](const PeldorAPI& api) { return Pkg::New##Op(api.Field##Handler); },          \
        [](const PeldorAPI& api) { return static_cast<bool>(api.Field##Handler); },     \
        [](PeldorAPI& api) {                                                            \
          api.Field##Handler = NotYetImplemented<decltype(api.Field##Handler)>(#Field); \
        }                                                                               \
  }

// A new operation needs a row here, the matching handler field in PeldorAPI, and `Params` and
// `New` declarations in its package that follow the naming scheme, or the macro does not compile.
// The getCounters row, for example, gives handlerField "CountersGetCountersHandler", package
// "counters" and handlerType "GetCountersHandler", and its `make` calls counters::NewGetCounters
// with that field. Method and path together must be unique: the route map is keyed by both, so a
// second row with the same pair would replace the first.
const std::vector<OperationEntry>& Operations() {
  // Built on the first call and then kept until the program ends; the language makes that first
  // call safe to race, and references to entries stay valid. Rows are sorted by operation id, and
  // this order is also the one in which PeldorAPI::Validate() lists missing handlers. An empty
  // security list, as for getOverallHealth, goes with a package that wraps its handler in
  // PublicOperation, whose handler type takes no principal.
  static const std::vector<OperationEntry> table = {
      PELDOR_OPERATION("POST", "/acq-specs", "acqSpecs", acq_specs, AcqSpecsCreateAcqSpec,
                       CreateAcqSpec, "createAcqSpec", kGlobal),
      PELDOR_OPERATION("DELETE", "/acq-specs/{id}", "acqSpecs", acq_specs, AcqSpecsDeleteAcqSpec,
                       DeleteAcqSpec, "deleteAcqSpec", kGlobal),
      PELDOR_OPERATION("GET", "/acq-specs", "acqSpecs", acq_specs, AcqSpecsGetAcqSpecs, GetAcqSpecs,
                       "getAcqSpecs", kGlobal),
      PELDOR_OPERATION("GET", "/counters/{cid}/metadata", "counters", counters,
                       CountersGetCounterMetadatas, GetCounterMetadatas, "getCounterMetadatas",
                       kGlobal),
      PELDOR_OPERATION("GET", "/counters", "counters", counters, CountersGetCounters, GetCounters,
                       "getCounters", kGlobal),
      PELDOR_OPERATION("GET", "/data/data-point", "data", data, DataGetDataPoints, GetDataPoints,
                       "getDataPoints", kGlobal),
      PELDOR_OPERATION("GET", "/config/dbs", "configStatus", config_status,
                       ConfigStatusGetDbsConfig, GetDbsConfig, "getDbsConfig", kGlobal),
      PELDOR_OPERATION("GET", "/counters/{cid}/default", "counters", counters,
                       CountersGetDefaultCounterMetadata, GetDefaultCounterMetadata,
                       "getDefaultCounterMetadata", kGlobal),
      PELDOR_OPERATION("GET", "/retentions/default", "retentions", retentions,
                       RetentionsGetDefaultRetentionPlan, GetDefaultRetentionPlan,
                       "getDefaultRetentionPlan", kGlobal),
      PELDOR_OPERATION("GET", "/introspect", "introspection", introspection,
                       IntrospectionGetIntrospect, GetIntrospect, "getIntrospect", kGlobal),
      PELDOR_OPERATION("GET", "/config/log-level", "configStatus", config_status,
                       ConfigStatusGetLoggerLevel, GetLoggerLevel, "getLoggerLevel", kGlobal),
      PELDOR_OPERATION("GET", "/metrics", "metrics", metrics, MetricsGetMetrics, GetMetrics,
                       "getMetrics", kGlobal),
      PELDOR_OPERATION("GET", "/health", "health", health, HealthGetOverallHealth, GetOverallHealth,
                       "getOverallHealth", {}),
      PELDOR_OPERATION("GET", "/providers", "providers", providers, ProvidersGetProviders,
                       GetProviders, "getProviders", kGlobal),
      PELDOR_OPERATION("GET", "/rsrc-addr-schemas", "rsrcAddrSchemas", rsrc_addr_schemas,
                       RsrcAddrSchemasGetRsrcAddrSchemas, GetRsrcAddrSchemas, "getRsrcAddrSchemas",
                       kGlobal),
      PELDOR_OPERATION("GET", "/rsrc-addrs", "rsrcAddrs", rsrc_addrs, RsrcAddrsGetRsrcAddrs,
                       GetRsrcAddrs, "getRsrcAddrs", kGlobal),
      PELDOR_OPERATION("GET", "/rsrc-types", "rsrcTypes", rsrc_types, RsrcTypesGetRsrcTypes,
                       GetRsrcTypes, "getRsrcTypes", kGlobal),
      PELDOR_OPERATION("GET", "/acq-specs/{id}", "acqSpecs", acq_specs, AcqSpecsGetSingleAcqSpec,
                       GetSingleAcqSpec, "getSingleAcqSpec", kGlobal),
      PELDOR_OPERATION("GET", "/counters/{cid}", "counters", counters, CountersGetSingleCounter,
                       GetSingleCounter, "getSingleCounter", kGlobal),
      PELDOR_OPERATION("GET", "/counters/{cid}/metadata/{mid}", "counters", counters,
                       CountersGetSingleCounterMetadata, GetSingleCounterMetadata,
                       "getSingleCounterMetadata", kGlobal),
      PELDOR_OPERATION("GET", "/rsrc-addrs/{id}", "rsrcAddrs", rsrc_addrs,
                       RsrcAddrsGetSingleRsrcAddr, GetSingleRsrcAddr, "getSingleRsrcAddr", kGlobal),
      PELDOR_OPERATION("GET", "/rsrc-addr-schemas/{id}", "rsrcAddrSchemas", rsrc_addr_schemas,
                       RsrcAddrSchemasGetSingleRsrcAddrSchema, GetSingleRsrcAddrSchema,
                       "getSingleRsrcAddrSchema", kGlobal),
      PELDOR_OPERATION("GET", "/introspect/counter/{name}", "introspection", introspection,
                       IntrospectionGetTelemetryCounter, GetTelemetryCounter, "getTelemetryCounter",
                       kGlobal),
      PELDOR_OPERATION("GET", "/introspect/gauge/{name}", "introspection", introspection,
                       IntrospectionGetTelemetryGauge, GetTelemetryGauge, "getTelemetryGauge",
                       kGlobal),
      PELDOR_OPERATION("GET", "/introspect/histogram/{name}", "introspection", introspection,
                       IntrospectionGetTelemetryHistogram, GetTelemetryHistogram,
                       "getTelemetryHistogram", kGlobal),
      PELDOR_OPERATION("GET", "/introspect/meter/{name}", "introspection", introspection,
                       IntrospectionGetTelemetryMeter, GetTelemetryMeter, "getTelemetryMeter",
                       kGlobal),
      PELDOR_OPERATION("GET", "/introspect/timer/{name}", "introspection", introspection,
                       IntrospectionGetTelemetryTimer, GetTelemetryTimer, "getTelemetryTimer",
                       kGlobal),
      PELDOR_OPERATION("GET", "/data/time-series", "data", data, DataGetTimeSerieses,
                       GetTimeSerieses, "getTimeSerieses", kGlobal),
      PELDOR_OPERATION("GET", "/config/tsdb-size", "configStatus", config_status,
                       ConfigStatusGetTsdbSize, GetTsdbSize, "getTsdbSize", kGlobal),
      PELDOR_OPERATION("PATCH", "/acq-specs/{id}", "acqSpecs", acq_specs, AcqSpecsPatchAcqSpec,
                       PatchAcqSpec, "patchAcqSpec", kGlobal),
      PELDOR_OPERATION("PATCH", "/retentions/default", "retentions", retentions,
                       RetentionsPatchDefaultRetentionPlan, PatchDefaultRetentionPlan,
                       "patchDefaultRetentionPlan", kGlobal),
      PELDOR_OPERATION("PATCH", "/config/tsdb-size", "configStatus", config_status,
                       ConfigStatusPatchTsdbSize, PatchTsdbSize, "patchTsdbSize", kGlobal),
      PELDOR_OPERATION("POST", "/login", "login", login, LoginPostLogin, PostLogin, "postLogin",
                       {"SAMLToken"}),
      PELDOR_OPERATION("POST", "/logout", "logout", logout, LogoutPostLogout, PostLogout,
                       "postLogout", {"SessionID"}),
      PELDOR_OPERATION("POST", "/config/log-level", "configStatus", config_status,
                       ConfigStatusSetLoggerLevel, SetLoggerLevel, "setLoggerLevel", kGlobal),
  };
  return table;
}

#undef PELDOR_OPERATION

// The result is a view into the characters behind `handlerField`, not a copy. For rows of this
// table these are string literals, so the view outlives even a copied entry.
std::string_view ShortName(const OperationEntry& entry) {
  std::string_view name = entry.handlerField;
  // Cuts seven characters without looking at them, so the field name must end in "Handler", which
  // the macro ensures by appending it. "CountersGetCountersHandler" with 26 characters becomes
  // "CountersGetCounters" with 19.
  name.remove_suffix(std::string_view("Handler").size());
  return name;
}

}  // namespace peldor::rest::restapi::operations
