// The operation "getDefaultRetentionPlan" (GET /retentions/default, any of Basic, SAMLToken,
// SessionID): reads the default retention plan. It has no responders: its default handler answers
// 501, after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"

namespace peldor::rest::restapi::operations::retentions {

namespace server = base::openapi::server;

struct GetDefaultRetentionPlanParams : server::RequestParams {};

using GetDefaultRetentionPlanHandler =
    std::function<server::Responder(const GetDefaultRetentionPlanParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewGetDefaultRetentionPlan(GetDefaultRetentionPlanHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::retentions
