// The operation "postLogin" (POST /login, SAMLToken only): opens a session for a SAML token's
// holder.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi::operations::login {

namespace server = base::openapi::server;

struct PostLoginParams : server::RequestParams {};

// 200 with a SessionID; the status alone when there is none.
using PostLoginOK = server::PayloadResponder<200, std::optional<models::SessionID>>;
// 500 with an Error; the status alone when there is none.
using PostLoginInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using PostLoginHandler = std::function<server::Responder(
    const PostLoginParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewPostLogin(PostLoginHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::login
