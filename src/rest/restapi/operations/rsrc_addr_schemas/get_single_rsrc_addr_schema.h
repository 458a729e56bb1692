// The operation "getSingleRsrcAddrSchema" (GET /rsrc-addr-schemas/{id}, any of Basic, SAMLToken,
// SessionID): reads a resource-address schema. It has no responders: its default handler answers
// 501, after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::rsrc_addr_schemas {

namespace server = base::openapi::server;

struct GetSingleRsrcAddrSchemaParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string ID;

  static auto Descriptors() {
    return std::tuple{
        server::PathParam<GetSingleRsrcAddrSchemaParams>{"id", &GetSingleRsrcAddrSchemaParams::ID}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using GetSingleRsrcAddrSchemaHandler =
    std::function<server::Responder(const GetSingleRsrcAddrSchemaParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetSingleRsrcAddrSchema(GetSingleRsrcAddrSchemaHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::rsrc_addr_schemas
