// The JSON-RPC API's permission validator: the authorization filter hands it the privileges an
// operation needs, by what they guard, and it asks the management server's authorisation service
// whether the caller holds them, one request per privilege, stopping at the first refusal.
//
// Built once at start-up; it keeps nothing between calls and serves many request threads at
// once. Its calls run under the start-up context it was built with, not the request's.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "dwixruntime/security/authorization.h"
#include "sltservices/sltsa.h"

namespace peldor::auth::dwix {

// A validator whose authorisation-service client is named "dwix.authz": with `sltsa`'s user
// name and password when the user name is set, else logged in with the service's holder-of-key
// token. The authoriser's gauges are "dwix.sltservices.authz-request-failed" and
// "dwix.sltservices.privilege-check-failed".
std::shared_ptr<dwixruntime::security::PermissionValidator> NewPermissionValidator(
    const base::Context& ctx, const sltservices::SltSa& sltsa);

}  // namespace peldor::auth::dwix
