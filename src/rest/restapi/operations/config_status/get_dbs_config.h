// The operation "getDbsConfig" (GET /config/dbs, any of Basic, SAMLToken, SessionID): reports the
// configuration of the databases.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/configuration.h"

namespace peldor::rest::restapi::operations::config_status {

namespace server = base::openapi::server;

struct GetDbsConfigParams : server::RequestParams {};

// 200 with a list of DbsConfig, [] when empty.
using GetDbsConfigOK = server::PayloadResponder<200, std::vector<models::DbsConfig>>;

using GetDbsConfigHandler = std::function<server::Responder(
    const GetDbsConfigParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetDbsConfig(GetDbsConfigHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::config_status
