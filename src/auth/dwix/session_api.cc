/*
 * Opens a session for a call authenticated with a SAML token, and reads or deletes the session of
 * a call authenticated by one. Each operation checks the scheme in the call's security context
 * first, then the other properties it needs, and only then turns to the session store. Delete and
 * Get share ownSessionID for those checks, while Create makes its own. A refused call raises its
 * operation's failure counter exactly once, whichever step refuses it.
 */
#include "auth/dwix/session_api.h"

#include <optional>
#include <string_view>
#include <utility>

#include "auth/dwix/logger.h"
#include "auth/dwix/security_properties.h"
#include "auth/principal.h"
#include "base/gofmt/rfc3339.h"
#include "dwixruntime/security/scheme_ids.h"
#include "dwixruntime/security/user_identity.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::dwix {
namespace {

using dwixruntime::core::ExecutionContextPtr;
using peldor::dwix::common::MessageArgs;
namespace security = dwixruntime::security;

// Tolerates a null execution context by answering null, and may also pass on a null security
// context, so callers test the result or know from an earlier step that it is set.
std::shared_ptr<dwixruntime::core::SecurityContext> securityContextOf(
    const ExecutionContextPtr& ctx) {
  return ctx != nullptr ? ctx->SecurityContext() : nullptr;
}

// A call with no security context gives no value, just like a property that is absent, so callers
// answer both with the same missingProperty refusal.
std::optional<std::string> textProperty(const ExecutionContextPtr& ctx, std::string_view key) {
  auto sc = securityContextOf(ctx);
  if (sc == nullptr) return std::nullopt;
  return dwixruntime::core::PropertyText(sc->Property(key));
}

// Counts the failure, logs `logLine` with the property and refuses the call for lacking it.
base::Error missingProperty(const ExecutionContextPtr& ctx, introspect::Counter& failures,
                            std::string_view logLine, std::string_view property) {
  failures.Inc(1);
  Loggers().Logger().Error(logLine, plogger::String("property", std::string(property)));
  return refusal(ctx, kMsgMissingProperty, MessageArgs{{"property", std::string(property)}});
}

// These differ in the log only: the caller receives kMsgMissingProperty with the property's name
// in either case. The second is used for the session id.
constexpr std::string_view kLacksProperty = "Security context lacks expected property";
constexpr std::string_view kLacksStringProperty = "Security context lacks expected string property";

// The id of the session the call was authenticated with, or the refusal of a call that was
// not authenticated by a session.
base::Result<std::string> ownSessionID(const ExecutionContextPtr& ctx,
                                       introspect::Counter& failures,
                                       std::string_view wrongSchemeLine) {
  // The scheme is decided before the id is looked at, so a "sessionId" sent along with a bearer
  // scheme is refused for its scheme and has no effect.
  const std::optional<std::string> scheme = textProperty(ctx, security::SCHEME_ID_KEY);
  if (!scheme) {
    return {"", missingProperty(ctx, failures, kLacksProperty, security::SCHEME_ID_KEY)};
  }
  if (*scheme != security::SESSION_SCHEME_ID) {
    failures.Inc(1);
    Loggers().Logger().Warn(wrongSchemeLine);
    return {"", refusal(ctx, kMsgSchemeUnsupported, MessageArgs{{"schemeId", *scheme}})};
  }
  // The id is returned as the context holds it; whether the store still knows the session is not
  // asked here.
  std::optional<std::string> sessionID = textProperty(ctx, kSessionIdKey);
  if (!sessionID) {
    return {"", missingProperty(ctx, failures, kLacksStringProperty, kSessionIdKey)};
  }
  return {std::move(*sessionID), {}};
}

}  // namespace

base::Result<std::string> sessionAPI::Create(const ExecutionContextPtr& ctx) {
  // The reference stays valid for the whole call because tele_ keeps the counter's shared pointer
  // as long as the service exists.
  introspect::Counter& failures = *tele_.createFailureCount;
  const std::optional<std::string> scheme = textProperty(ctx, security::SCHEME_ID_KEY);
  if (!scheme) {
    return {"", missingProperty(ctx, failures, kLacksProperty, security::SCHEME_ID_KEY)};
  }
  // A call authenticated by a session is turned away here too, so a session cannot prolong itself
  // by opening another without a SAML token.
  if (*scheme != security::SAML_BEARER_SCHEME_ID && *scheme != security::SAML_HOK_SCHEME_ID) {
    failures.Inc(1);
    Loggers().Logger().Warn(
        "Create must be authenticated using SAML Bearer or HoK token authentication scheme");
    return {"", refusal(ctx, kMsgSchemeUnsupported, MessageArgs{{"schemeId", *scheme}})};
  }
  // Finding a scheme above took a non-null security context, so sc is dereferenced below without
  // another check.
  auto sc = securityContextOf(ctx);
  // Null both for an absent identity and for a value that is not one, such as the text "u" sent by
  // the client under this key.
  const security::UserIdentityPtr identity =
      security::AsUserIdentity(sc->Property(security::AUTHN_IDENTITY_KEY));
  if (identity == nullptr) {
    return {"", missingProperty(ctx, failures, kLacksProperty, security::AUTHN_IDENTITY_KEY)};
  }
  const std::optional<base::Time> expiry = tokenExpirationTime(*sc);
  if (!expiry) {
    return {"", missingProperty(ctx, failures, kLacksProperty, kTokenExpirationTimeKey)};
  }

  // The token's expiry is passed on unchanged; this method applies no upper limit of its own.
  auto [sessionID, err] = sessionManager_->Create(
      ctx_, auth::NewPrincipal(identity->UserName(), identity->Groups()), *expiry);
  if (err) {
    failures.Inc(1);
    // The store's reason, for instance too many sessions for the user, goes to the log; the caller
    // learns only that the creation failed.
    Loggers().Logger().Error("Failed to create session", plogger::Err(err));
    return {"", refusal(ctx, kMsgSessionCreateFailed)};
  }
  tele_.createSuccessCount->Inc(1);
  Loggers().Logger().Debug("Session created");
  return {std::move(sessionID), {}};
}

base::Error sessionAPI::Delete(const ExecutionContextPtr& ctx) {
  auto [sessionID, err] =
      ownSessionID(ctx, *tele_.deleteFailureCount,
                   "Delete must be authenticated using session authentication scheme");
  // ownSessionID has already counted and logged the refusal, so counting here would record it
  // twice.
  if (err) return err;
  // No result of the store is examined, so deleting a session that has expired since the call was
  // authenticated still counts as a success.
  sessionManager_->Delete(ctx_, sessionID);
  tele_.deleteSuccessCount->Inc(1);
  Loggers().Logger().Debug(
      "Session deleted",
      plogger::String("sessionID", util::sessionmanager::Fingerprint(sessionID)));
  return {};
}

base::Result<dwixgen::kivra::SessionInfo> sessionAPI::Get(const ExecutionContextPtr& ctx) {
  auto [sessionID, idErr] = ownSessionID(
      ctx, *tele_.getFailureCount, "Get must be authenticated using session authentication scheme");
  if (idErr) return {{}, idErr};
  // The session can expire or be deleted between the call's authentication and this look-up, so a
  // failure is an ordinary outcome. It is counted here because ownSessionID counts only its own
  // refusals.
  auto [session, err] = sessionManager_->Get(ctx_, sessionID);
  if (err) {
    tele_.getFailureCount->Inc(1);
    Loggers().Logger().Warn(
        "Failed to get session",
        plogger::String("sessionID", util::sessionmanager::Fingerprint(sessionID)),
        plogger::Err(err));
    return {{}, refusal(ctx, kMsgSessionNotFound)};
  }
  tele_.getSuccessCount->Inc(1);
  Loggers().Logger().Debug("Session get success");
  dwixgen::kivra::SessionInfo info;
  info.User = session->UserName();
  info.CreatedTime = base::gofmt::InUTC(session->CreatedAt());
  info.LastAccessedTime = base::gofmt::InUTC(session->LastAccessAt());
  return {std::move(info), {}};
}

}  // namespace peldor::auth::dwix
