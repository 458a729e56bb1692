// The operation "getTelemetryHistogram" (GET /introspect/histogram/{name}, any of Basic, SAMLToken,
// SessionID): reads a telemetry histogram. It has no responders: its default handler answers 501,
// after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::introspection {

namespace server = base::openapi::server;

struct GetTelemetryHistogramParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string Name;

  static auto Descriptors() {
    return std::tuple{
        server::PathParam<GetTelemetryHistogramParams>{"name", &GetTelemetryHistogramParams::Name}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetTelemetryHistogramHandler =
    std::function<server::Responder(const GetTelemetryHistogramParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetTelemetryHistogram(GetTelemetryHistogramHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::introspection
