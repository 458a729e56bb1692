/*
 * Builds a call from the inside out. DwixJRPCRequestCreator makes the operation id and the
 * parameters, JRPCRequestCreator encodes them as JSON text, and HttpRequestCreator adds the
 * endpoint, method and headers. The operation id is handed back beside the body, so the caller
 * holds the same string the host receives. An encoding failure is thrown as a panic, while an
 * error from the body creator is returned.
 */
#include "statsprovider/implementation/invoker/reqresphandlers/request.h"

#include <utility>

#include "base/errors/panic.h"
#include "base/gofmt/rfc3339.h"
#include "base/json/encode.h"
#include "plogger/field.h"
#include "statsprovider/implementation/invoker/reqresphandlers/logger.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

constexpr const char* kInvokeMethod = "invoke";
constexpr const char* kOperationInput = "operation-input";

}  // namespace

std::string JRPCRequestCreator::Create(std::string method, std::optional<Parameters> params) const {
  const JRPCRequest request{std::move(method), std::move(params), jrpcConfig_.ID,
                            jrpcConfig_.JSONRPC};
  auto [body, err] = base::json::Marshal(request);
  if (err) {
    Logger().Error("Error while marshalling request body", plogger::Err(err));
    throw base::Panic(base::Error::Wrap(err, "EncodingError: " + err.Text()));
  }
  // A structured binding is not moved implicitly on return, so without std::move the whole body
  // would be copied.
  return std::move(body);
}

base::Result<RequestBody> DwixJRPCRequestCreator::Create(std::string_view serviceId,
                                                         std::string_view operationId,
                                                         const DwixSecurityContext& securityContext,
                                                         const Input& input) const {
  std::string opID = dwixJSONRPCConfig_.CompPrefix;
  opID.append("-").append(serviceId).append("-").append(operationId).append("-");
  // The time is the only part that differs between calls of one operation, so two calls at the
  // same clock reading get the same id.
  opID.append(base::gofmt::TimeString(base::gofmt::InUTC(clock_.Now())));

  Parameters params;
  params.Input.Structure.emplace(kOperationInput, constructDwixJrpcRequestPayload(input));
  params.ServiceID = serviceId;
  // Copied, not moved: the id is needed again for the result below.
  params.Ctx.AppCtx.OpID = opID;
  params.Ctx.SecurityContext = securityContext;
  params.OperationID = operationId;
  std::string body = jrpcRequestCreator_.Create(kInvokeMethod, std::move(params));
  return {{std::move(body), std::move(opID)}, {}};
}

base::Result<HttpRequest> HttpRequestCreator::Create(
    std::string_view endpointURL, std::string_view serviceId, std::string_view operationId,
    const DwixSecurityContext& securityContext, const Input& input, std::string_view method) const {
  auto [created, err] =
      httpRequestBodyCreator_->Create(serviceId, operationId, securityContext, input);
  // Returns an empty request with the error, before any field or header is set.
  if (err) return {{}, err};
  HttpRequest out;
  out.request.method = method;
  out.request.url = endpointURL;
  out.request.body = std::move(created.body);
  for (const auto& [name, value] : httpConfig_.Headers) out.request.header.Set(name, value);
  out.opID = std::move(created.opID);
  return {std::move(out), {}};
}

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
