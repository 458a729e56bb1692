// The operation "getProviders" (GET /providers, any of Basic, SAMLToken, SessionID): lists the
// stats providers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/answers.h"
#include "rest/models/catalogue.h"

namespace peldor::rest::restapi::operations::providers {

namespace server = base::openapi::server;

struct GetProvidersParams : server::RequestParams {};

// 200 with a list of Provider, [] when empty.
using GetProvidersOK = server::PayloadResponder<200, std::vector<models::Provider>>;
// 500 with an Error; the status alone when there is none.
using GetProvidersInternalServerError = server::PayloadResponder<500, std::optional<models::Error>>;

using GetProvidersHandler = std::function<server::Responder(
    const GetProvidersParams& params, const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetProviders(GetProvidersHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::providers
