// The JSON-RPC API's authentication handlers, one per security scheme, which the framework's
// authentication filter asks in turn for every call: bearer SAML token, holder-of-key SAML
// token and session id. Each acts only on a call that names its own scheme exactly and declines
// every other (no identity, no error); on its own scheme it answers with the caller's identity
// or refuses the call with an "unauthenticated" standard error.
//
// The holder-of-key handler does not look at the request's signature: the framework's request
// verifier has refused every holder-of-key request whose signature does not verify before the
// filter runs. A successful SAML authentication stores the token's expiry in the call's
// security context as "tokenExpirationTime", for the session service.
//
// Built once at start-up with the start-up context, which (not the request's) carries their
// calls to the authenticators; safe for any number of concurrent calls. Neither the SAML token
// nor a session id is logged: a session is named by its fingerprint.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "auth/saml_authenticator.h"
#include "auth/session_authenticator.h"
#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/security/authentication_handler.h"
#include "dwixruntime/security/user_identity.h"

namespace peldor::auth::dwix {

struct SAMLHandlerSettings {
  // How long one SAML authentication (token exchange and key fetch) may take.
  base::Duration authenticationTimeout = std::chrono::seconds(30);
  // The clock of that limit; the system clock when null.
  base::Clock* Clock = nullptr;
};

// The steps both SAML handlers share; each handler gives its own scheme.
class samlTokenAuthnHandler : public dwixruntime::security::AuthenticationHandler {
 public:
  base::Result<dwixruntime::security::UserIdentityPtr> Authenticate(
      const std::shared_ptr<dwixruntime::core::SecurityContext>& securityContext) override;
  std::string SupportedScheme() const override { return std::string(scheme_); }

 protected:
  samlTokenAuthnHandler(std::string_view scheme, base::Context ctx,
                        std::shared_ptr<auth::SAMLAuthenticator> authn,
                        SAMLHandlerSettings settings);

 private:
  const std::string_view scheme_;
  const base::Context ctx_;
  const std::shared_ptr<auth::SAMLAuthenticator> authn_;
  const SAMLHandlerSettings settings_;
};

class bearerTokenAuthnHandler final : public samlTokenAuthnHandler {
 public:
  bearerTokenAuthnHandler(base::Context ctx, std::shared_ptr<auth::SAMLAuthenticator> authn,
                          SAMLHandlerSettings settings = {});
};

class holderOfKeyTokenAuthnHandler final : public samlTokenAuthnHandler {
 public:
  holderOfKeyTokenAuthnHandler(base::Context ctx, std::shared_ptr<auth::SAMLAuthenticator> authn,
                               SAMLHandlerSettings settings = {});
};

class sessionAuthnHandler final : public dwixruntime::security::AuthenticationHandler {
 public:
  sessionAuthnHandler(base::Context ctx, std::shared_ptr<auth::SessionAuthenticator> authn)
      : ctx_(std::move(ctx)), authn_(std::move(authn)) {}

  base::Result<dwixruntime::security::UserIdentityPtr> Authenticate(
      const std::shared_ptr<dwixruntime::core::SecurityContext>& securityContext) override;
  std::string SupportedScheme() const override;

 private:
  const base::Context ctx_;
  const std::shared_ptr<auth::SessionAuthenticator> authn_;
};

}  // namespace peldor::auth::dwix
