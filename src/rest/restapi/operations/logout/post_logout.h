// The operation "postLogout" (POST /logout, SessionID only): ends a session.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/restapi/operations/logout/post_logout_body.h"

namespace peldor::rest::restapi::operations::logout {

namespace server = base::openapi::server;

struct PostLogoutParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  PostLogoutBody SessionID;

  static auto Descriptors() {
    return std::tuple{server::BodyParam<PostLogoutParams, PostLogoutBody, PostLogoutBody>{
        "sessionID", &PostLogoutParams::SessionID, &Validate, "sessionId", true}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 204 without body.
using PostLogoutNoContent = server::NoBodyResponder<204>;

using PostLogoutHandler = std::function<server::Responder(
    const PostLogoutParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewPostLogout(PostLogoutHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::logout
