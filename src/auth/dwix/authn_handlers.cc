/*
 * Turns the security context of a call into the caller's identity, from a SAML token or from a
 * session id. Both paths go the same way: decline a foreign scheme, read the credential as text,
 * ask the authenticator under the handler's own context, then build an identity or a refusal. The
 * refusal tells the caller only what kind of step failed, while the authenticator's error goes to
 * the log.
 */
#include "auth/dwix/authn_handlers.h"

#include <optional>
#include <utility>

#include "auth/dwix/logger.h"
#include "auth/dwix/security_properties.h"
#include "dwixruntime/security/scheme_ids.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::dwix {
namespace {

using dwixruntime::security::UserIdentity;
using dwixruntime::security::UserIdentityPtr;

// The authentication handlers' log lines say which API they belong to.
plogger::Field API() { return plogger::String("api", "dWIX"); }

// Carries over the user name and the groups only; the identity's domain stays unset.
UserIdentityPtr identityOf(const auth::Principal& principal) {
  auto identity = std::make_shared<UserIdentity>(principal.UserName());
  identity->SetGroups(principal.GroupNames());
  return identity;
}

}  // namespace

// The scheme is kept as a view, not a copy, so its text has to outlive the handler, as a constant
// scheme id does.
samlTokenAuthnHandler::samlTokenAuthnHandler(std::string_view scheme, base::Context ctx,
                                             std::shared_ptr<auth::SAMLAuthenticator> authn,
                                             SAMLHandlerSettings settings)
    : scheme_(scheme), ctx_(std::move(ctx)), authn_(std::move(authn)), settings_(settings) {}

base::Result<UserIdentityPtr> samlTokenAuthnHandler::Authenticate(
    const std::shared_ptr<dwixruntime::core::SecurityContext>& sc) {
  // Has to come before the property check: a call of another scheme usually carries no SAML token,
  // and would be refused here instead of being left to the next handler.
  if (!claimsScheme(*sc, scheme_)) return {nullptr, {}};
  const std::optional<std::string> token =
      dwixruntime::core::PropertyText(sc->Property(kSamlTokenKey));
  // Empty both when the property is absent and when its value is not text, for example the number
  // 7, so the two cases get the same refusal.
  if (!token) {
    Loggers().Logger().Error(
        "SAML Token Authentication failed; security context lacks expected string property", API(),
        plogger::String("property", std::string(kSamlTokenKey)));
    return {nullptr, handlerRefusal(sc, kMsgMissingProperty,
                                    peldor::dwix::common::MessageArgs{
                                        {"property", std::string(kSamlTokenKey)}})};
  }

  base::Clock& clock = settings_.Clock != nullptr ? *settings_.Clock : base::SystemClock();
  // The limit is derived from the start-up context, so the authentication ends at whichever comes
  // first, the timeout or the end of ctx_.
  auto [limited, cancel] = base::WithTimeout(ctx_, settings_.authenticationTimeout, clock);
  auto [authenticated, err] = authn_->Authenticate(limited, *token);
  // Placed before the error check so that success and failure both release the derived context.
  cancel();
  if (err) {
    Loggers().Logger().Warn("SAML Token Authentication failed", API(), plogger::Err(err));
    return {nullptr, handlerRefusal(sc, kMsgSamlAuthenticationFailed)};
  }
  // Reached only after a successful authentication, so a refused call leaves no expiry in its
  // context.
  setTokenExpirationTime(*sc, authenticated.expiration);
  Loggers().Logger().Info("SAML Token Authentication succeeded", API(),
                          plogger::String("user", authenticated.principal->UserName()));
  return {identityOf(*authenticated.principal), {}};
}

bearerTokenAuthnHandler::bearerTokenAuthnHandler(base::Context ctx,
                                                 std::shared_ptr<auth::SAMLAuthenticator> authn,
                                                 SAMLHandlerSettings settings)
    : samlTokenAuthnHandler(dwixruntime::security::SAML_BEARER_SCHEME_ID, std::move(ctx),
                            std::move(authn), settings) {}

holderOfKeyTokenAuthnHandler::holderOfKeyTokenAuthnHandler(
    base::Context ctx, std::shared_ptr<auth::SAMLAuthenticator> authn, SAMLHandlerSettings settings)
    : samlTokenAuthnHandler(dwixruntime::security::SAML_HOK_SCHEME_ID, std::move(ctx),
                            std::move(authn), settings) {}

std::string sessionAuthnHandler::SupportedScheme() const {
  return std::string(dwixruntime::security::SESSION_SCHEME_ID);
}

base::Result<UserIdentityPtr> sessionAuthnHandler::Authenticate(
    const std::shared_ptr<dwixruntime::core::SecurityContext>& sc) {
  if (!claimsScheme(*sc, dwixruntime::security::SESSION_SCHEME_ID)) return {nullptr, {}};
  const std::optional<std::string> sessionID =
      dwixruntime::core::PropertyText(sc->Property(kSessionIdKey));
  if (!sessionID) {
    Loggers().Logger().Error(
        "Session Authentication failed; security context lacks expected string property", API(),
        plogger::String("property", std::string(kSessionIdKey)));
    return {nullptr, handlerRefusal(sc, kMsgMissingProperty,
                                    peldor::dwix::common::MessageArgs{
                                        {"property", std::string(kSessionIdKey)}})};
  }
  // Runs under ctx_ itself, with no time limit added as the SAML path does.
  auto [principal, err] = authn_->Authenticate(ctx_, *sessionID);
  if (err) {
    Loggers().Logger().Warn(
        "Session Authentication failed", API(),
        plogger::String("sessionID", util::sessionmanager::Fingerprint(*sessionID)),
        plogger::Err(err));
    // An unknown id and an expired session get this same refusal, so the caller can't tell them
    // apart; the log line holds the cause.
    return {nullptr, handlerRefusal(sc, kMsgSessionAuthenticationFailed)};
  }
  Loggers().Logger().Debug("Session Authentication succeeded", API(),
                           plogger::String("user", principal->UserName()));
  return {identityOf(*principal), {}};
}

}  // namespace peldor::auth::dwix
