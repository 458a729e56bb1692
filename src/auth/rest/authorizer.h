// The REST API's authoriser: one privilege of the management server per request, chosen by
// the request's method and target. A refusal is answered 403 "authorization failed"; a check
// that could not be made passes its own error on.
#pragma once

#include <memory>

#include "auth/rest/handler_instances.h"
#include "base/sync/context.h"
#include "sltservices/authorizer.h"
#include "sltservices/client.h"
#include "sltservices/sltsa.h"

namespace peldor::auth::rest {

// The authoriser over a privilege service client named "rest.authz" for the management server
// of `sltsa`: it logs in with `sltsa`'s user and password when the user name is set, else with
// the service's holder-of-key token from `getSignerFunc`. The checks' gauges are registered
// under "rest". Every check runs under `ctx`.
AuthorizerFunc Authorized(const base::Context& ctx, const sltservices::SltSa& sltsa,
                          sltservices::getSignerFuncType getSignerFunc);

// The rules of the route table, first match decides. A target whose path a router would
// normalise into another path is refused before any rule.
base::Error authorizeRequest(const base::Context& ctx, const Request& request,
                             const Principal& principal,
                             sltservices::ExternalAuthorizer& authorizer);

}  // namespace peldor::auth::rest
