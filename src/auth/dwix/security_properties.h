// What the JSON-RPC API's authentication handlers and session service read from and write to a
// call's security context, and the refusal they answer with. Every function here only reads
// its arguments (or writes the one context it is given) and may run on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dwix/common/localized_error.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/security_context.h"

namespace peldor::auth::dwix {

inline constexpr std::string_view kSamlTokenKey = "samlToken";
inline constexpr std::string_view kSessionIdKey = "sessionId";
inline constexpr std::string_view kTokenExpirationTimeKey = "tokenExpirationTime";

// The message ids of the refusals, with the argument each names ("property" or "schemeId").
inline constexpr std::string_view kMsgMissingProperty =
    "com.tuvora.peldor.security_context_missing_property";
inline constexpr std::string_view kMsgSamlAuthenticationFailed =
    "com.tuvora.peldor.saml_authentication_failed";
inline constexpr std::string_view kMsgSessionAuthenticationFailed =
    "com.tuvora.peldor.session_authentication_failed";
inline constexpr std::string_view kMsgSchemeUnsupported =
    "com.tuvora.peldor.authentication_scheme_unsupported";
inline constexpr std::string_view kMsgSessionCreateFailed =
    "com.tuvora.peldor.session_create_failed";
inline constexpr std::string_view kMsgSessionNotFound = "com.tuvora.peldor.session_not_found";

// Whether the call names exactly `schemeId` (same length, same bytes) as its scheme. A call
// without a scheme, or with one that is not text, names none.
bool claimsScheme(const dwixruntime::core::SecurityContext& sc, std::string_view schemeId);

// The expiry of the caller's SAML token as a handler stored it; none when no handler did (a
// value from the wire under the key is not taken for one).
std::optional<base::Time> tokenExpirationTime(const dwixruntime::core::SecurityContext& sc);
void setTokenExpirationTime(dwixruntime::core::SecurityContext& sc, base::Time expiry);

// The "unauthenticated" standard error with `msgId` (and `args` when given), raised for a call
// whose execution context is `ctx`.
base::Error refusal(const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId,
                    std::optional<peldor::dwix::common::MessageArgs> args = std::nullopt);
// The same for a handler, which has only the call's security context: raised with a fresh
// execution context of an empty application context, that security context, empty runtime
// data and the background context.
base::Error handlerRefusal(const std::shared_ptr<dwixruntime::core::SecurityContext>& sc,
                           std::string_view msgId,
                           std::optional<peldor::dwix::common::MessageArgs> args = std::nullopt);

}  // namespace peldor::auth::dwix
