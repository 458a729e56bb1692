// The operation "getLoggerLevel" (GET /config/log-level, any of Basic, SAMLToken, SessionID): reads
// the log level.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/text_types.h"

namespace peldor::rest::restapi::operations::config_status {

namespace server = base::openapi::server;

struct GetLoggerLevelParams : server::RequestParams {};

// 200 with the LoggerLevel as a JSON string, always.
using GetLoggerLevelOK = server::PayloadResponder<200, models::LoggerLevel>;
// 500 with an Error; the status alone when there is none.
using GetLoggerLevelInternalServerError =
    server::PayloadResponder<500, std::optional<models::Error>>;

using GetLoggerLevelHandler = std::function<server::Responder(
    const GetLoggerLevelParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetLoggerLevel(GetLoggerLevelHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::config_status
