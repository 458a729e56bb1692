// The operation "getSingleRsrcAddr" (GET /rsrc-addrs/{id}, any of Basic, SAMLToken, SessionID):
// reads a resource address.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/rsrc_addr.h"

namespace peldor::rest::restapi::operations::rsrc_addrs {

namespace server = base::openapi::server;

struct GetSingleRsrcAddrParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string ID;

  static auto Descriptors() {
    return std::tuple{
        server::PathParam<GetSingleRsrcAddrParams>{"id", &GetSingleRsrcAddrParams::ID}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 200 with a RsrcAddr; the status alone when there is none.
using GetSingleRsrcAddrOK = server::PayloadResponder<200, std::optional<models::RsrcAddr>>;
// 404 with an Error; the status alone when there is none.
using GetSingleRsrcAddrNotFound = server::PayloadResponder<404, std::optional<models::Error>>;
// 409 with an Error; the status alone when there is none.
using GetSingleRsrcAddrConflict = server::PayloadResponder<409, std::optional<models::Error>>;
// 500 with an Error; the status alone when there is none.
using GetSingleRsrcAddrInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using GetSingleRsrcAddrHandler =
    std::function<server::Responder(const GetSingleRsrcAddrParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetSingleRsrcAddr(GetSingleRsrcAddrHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::rsrc_addrs
