// The request side of the host's dwix JSON-RPC calls: the "invoke" request body (its members in
// this order at every level) and the HTTP request that carries it.
//
//   {"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":PAYLOAD}},
//    "serviceId":SERVICE,"ctx":{"appCtx":{"opId":OPID},
//    "securityCtx":{"schemeId":SCHEME,"accessToken":TOKEN}},"operationId":OPERATION},
//    "id":"Peldor1.0","jsonrpc":"2.0"}
//
// OPID is the component prefix, the service, the operation and the UTC time in Go's
// time.Time.String form, joined by "-". The creators keep no state between calls and are safe
// from any thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "statsprovider/implementation/invoker/reqresphandlers/input.h"
#include "statsprovider/implementation/invoker/reqresphandlers/payload.h"
#include "statsprovider/security_context.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {

struct HttpConfig {
  // Set on every request, one value each.
  std::map<std::string, std::string> Headers;
};

struct AppCtx {
  std::string OpID;
};
PELDOR_RECORD(AppCtx, "reqresphandlers", PELDOR_FIELD(OpID, R"(json:"opId")"))

struct Ctx {
  reqresphandlers::AppCtx AppCtx;
  DwixSecurityContext SecurityContext;
};
PELDOR_RECORD(Ctx, "reqresphandlers", PELDOR_FIELD(AppCtx, R"(json:"appCtx")"),
              PELDOR_FIELD(SecurityContext, R"(json:"securityCtx")"))

struct Parameters {
  dwixStructure Input;  // {"STRUCTURE": {"operation-input": payload or null}}
  std::string ServiceID;
  reqresphandlers::Ctx Ctx;
  std::string OperationID;
};
PELDOR_RECORD(Parameters, "reqresphandlers", PELDOR_FIELD(Input, R"(json:"input")"),
              PELDOR_FIELD(ServiceID, R"(json:"serviceId")"), PELDOR_FIELD(Ctx, R"(json:"ctx")"),
              PELDOR_FIELD(OperationID, R"(json:"operationId")"))

struct JRPCRequest {
  std::string Method;
  std::optional<Parameters> Params;
  std::string ID;
  std::string JSONRPC;
};
PELDOR_RECORD(JRPCRequest, "reqresphandlers", PELDOR_FIELD(Method, R"(json:"method")"),
              PELDOR_FIELD(Params, R"(json:"params,omitempty")"), PELDOR_FIELD(ID, R"(json:"id")"),
              PELDOR_FIELD(JSONRPC, R"(json:"jsonrpc")"))

struct JRPCConfig {
  std::string ID;
  std::string JSONRPC;
};

class JRPCRequestCreator {
 public:
  explicit JRPCRequestCreator(JRPCConfig config) : jrpcConfig_(std::move(config)) {}
  // The body of a request for `method` with `params`. Throws base::Panic ("EncodingError: "
  // and the encoder's message) when the encoder fails, which records of this package never make
  // it do.
  std::string Create(std::string method, std::optional<Parameters> params) const;

 private:
  JRPCConfig jrpcConfig_;
};

// The body of one request and its operation id.
struct RequestBody {
  std::string body;
  std::string opID;
};

class HttpRequestBodyCreator {
 public:
  virtual ~HttpRequestBodyCreator() = default;
  virtual base::Result<RequestBody> Create(std::string_view serviceId, std::string_view operationId,
                                           const DwixSecurityContext& securityContext,
                                           const Input& input) const = 0;
};

struct DwixJSONRPCConfig {
  std::string CompPrefix;
};

class DwixJRPCRequestCreator final : public HttpRequestBodyCreator {
 public:
  // `clock` gives the time in the operation id and must outlive the creator.
  DwixJRPCRequestCreator(DwixJSONRPCConfig config, JRPCRequestCreator jrpcRequestCreator,
                         const base::Clock& clock = base::SystemClock())
      : dwixJSONRPCConfig_(std::move(config)),
        jrpcRequestCreator_(std::move(jrpcRequestCreator)),
        clock_(clock) {}

  base::Result<RequestBody> Create(std::string_view serviceId, std::string_view operationId,
                                   const DwixSecurityContext& securityContext,
                                   const Input& input) const override;

 private:
  DwixJSONRPCConfig dwixJSONRPCConfig_;
  JRPCRequestCreator jrpcRequestCreator_;
  const base::Clock& clock_;
};

// An HTTP request and the operation id its body carries.
struct HttpRequest {
  base::http::ClientRequest request;
  std::string opID;
};

class HttpRequestCreator {
 public:
  HttpRequestCreator(HttpConfig httpConfig,
                     std::shared_ptr<const HttpRequestBodyCreator> httpRequestBodyCreator)
      : httpConfig_(std::move(httpConfig)),
        httpRequestBodyCreator_(std::move(httpRequestBodyCreator)) {}

  // A request with `method` to `endpointURL` carrying the body of the call; every configured
  // header is set once.
  base::Result<HttpRequest> Create(std::string_view endpointURL, std::string_view serviceId,
                                   std::string_view operationId,
                                   const DwixSecurityContext& securityContext, const Input& input,
                                   std::string_view method) const;

 private:
  HttpConfig httpConfig_;
  std::shared_ptr<const HttpRequestBodyCreator> httpRequestBodyCreator_;
};

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
