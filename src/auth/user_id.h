// The user id of a JSON-RPC call's caller, from the identity the authentication filter stored in
// the call's security context. Pure functions; safe from any thread.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "dwixruntime/core/security_context.h"

namespace peldor::auth {

// "Invalid UserID. UserID cannot be empty"
const base::Error& errInvalidUserID();
// "Security context lacks `authnIdentity` property"
const base::Error& errSecCtxMissingIdentity();

// "<user>@<domain>" for an identity with a domain, the user name alone without one. Fails with
// errSecCtxMissingIdentity when the context holds no identity the framework stored, and with
// errInvalidUserID (beside the empty id) when the id is empty.
base::Result<std::string> RetrieveUserID(const dwixruntime::core::SecurityContext& secCtx);

}  // namespace peldor::auth
