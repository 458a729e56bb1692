// The operation "getRsrcAddrs" (GET /rsrc-addrs, any of Basic, SAMLToken, SessionID): lists
// resource addresses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/rsrc_addr.h"

namespace peldor::rest::restapi::operations::rsrc_addrs {

namespace server = base::openapi::server;

struct GetRsrcAddrsParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<std::string> TypeXYZ;
  std::optional<std::string> Types;

  static auto Descriptors() {
    return std::tuple{
        server::QueryParam<GetRsrcAddrsParams>{"type.XYZ", &GetRsrcAddrsParams::TypeXYZ},
        server::QueryParam<GetRsrcAddrsParams>{"types", &GetRsrcAddrsParams::Types}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 200 with a list of RsrcAddr, [] when empty.
using GetRsrcAddrsOK = server::PayloadResponder<200, std::vector<models::RsrcAddr>>;
// 409 with an Error; the status alone when there is none.
using GetRsrcAddrsConflict = server::PayloadResponder<409, std::optional<models::Error>>;
// 500 with an Error; the status alone when there is none.
using GetRsrcAddrsInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using GetRsrcAddrsHandler = std::function<server::Responder(
    const GetRsrcAddrsParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetRsrcAddrs(GetRsrcAddrsHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::rsrc_addrs
