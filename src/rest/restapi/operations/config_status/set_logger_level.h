// The operation "setLoggerLevel" (POST /config/log-level, any of Basic, SAMLToken, SessionID): sets
// the log level.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"

namespace peldor::rest::restapi::operations::config_status {

namespace server = base::openapi::server;

struct SetLoggerLevelParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::string Level;

  static auto Descriptors() {
    return std::tuple{
        server::RequiredQueryParam<SetLoggerLevelParams>{"level", &SetLoggerLevelParams::Level}};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

// 201 without body.
using SetLoggerLevelCreated = server::NoBodyResponder<201>;
// 409 with an Error; the status alone when there is none.
using SetLoggerLevelConflict = server::PayloadResponder<409, std::optional<models::Error>>;
// 500 with an Error; the status alone when there is none.
using SetLoggerLevelInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using SetLoggerLevelHandler = std::function<server::Responder(
    const SetLoggerLevelParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewSetLoggerLevel(SetLoggerLevelHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::config_status
