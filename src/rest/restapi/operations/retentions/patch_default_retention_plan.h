// The operation "patchDefaultRetentionPlan" (PATCH /retentions/default, any of Basic, SAMLToken,
// SessionID): changes the default retention plan. It has no responders: its default handler answers
// 501, after authentication and binding ran as for any other operation.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "auth/principal.h"
#include "base/openapi/server/binding.h"
#include "rest/models/configuration.h"
#include "rest/models/model.h"

namespace peldor::rest::restapi::operations::retentions {

namespace server = base::openapi::server;

struct PatchDefaultRetentionPlanParams {
  // The request as bound; valid for the handler call.
  const base::http::Request* HTTPRequest = nullptr;
  // The request's context: it ends when the client goes away.
  const base::Context* RequestContext = nullptr;
  std::optional<models::RetentionPlan> RetentionPlan;

  static auto Descriptors() {
    return std::tuple{server::OptionalBody<PatchDefaultRetentionPlanParams>(
        "retentionPlan", &PatchDefaultRetentionPlanParams::RetentionPlan,
        &models::Validate<models::RetentionPlan>)};
  }
  base::Error BindRequest(const server::OperationRequest& r) {
    return server::BindDeclared(*this, r);
  }
};

using PatchDefaultRetentionPlanHandler =
    std::function<server::Responder(const PatchDefaultRetentionPlanParams& params,
                                    const std::shared_ptr<const auth::Principal>& principal)>;

// The operation as the API's route table holds it.
inline server::OperationHandler NewPatchDefaultRetentionPlan(
    PatchDefaultRetentionPlanHandler handler) {
  return server::SecuredOperation(std::move(handler));
}

}  // namespace peldor::rest::restapi::operations::retentions
