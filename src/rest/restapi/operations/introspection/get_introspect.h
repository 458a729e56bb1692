// The operation "getIntrospect" (GET /introspect, any of Basic, SAMLToken, SessionID): lists the
// service's telemetry. It has no responders: its default handler answers 501, after authentication
// and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::introspection {

namespace server = base::openapi::server;

struct GetIntrospectParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> Prefix;

  static auto Descriptors() {
    return std::tuple{
        server::QueryParam<GetIntrospectParams>{"prefix", &GetIntrospectParams::Prefix}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetIntrospectHandler = std::function<server::Responder(
    const GetIntrospectParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetIntrospect(GetIntrospectHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::introspection
