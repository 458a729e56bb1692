// The authentication functions of the REST API's three schemes. Each keeps the start-up
// context it was made with; each failure is logged with "api" = "REST" and answered 401
// "unauthenticated for <scheme>", except a basic check that could not reach a verdict, whose
// failure is passed on as it is. Tokens, passwords and session ids are never logged.
#pragma once

#include <memory>

#include "auth/rest/handler_instances.h"
#include "auth/saml_authenticator.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "sltservices/sltsa.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::auth::rest {

// The time one basic check may take.
inline constexpr base::Duration kBasicAuthTimeout = std::chrono::seconds(30);

// Checks the credentials by opening a kivra session with them on the management server, and
// deletes the session again. Gives the user name without groups.
BasicAuthFunc BasicAuthnHandler(const base::Context& ctx, const sltservices::SltSa& sltsa);

// Decodes the header value (padded standard base64) and has a SAML authenticator named "rest"
// for `sltsa`'s management server check the token.
TokenAuthFunc SAMLTokenAuthnHandler(const base::Context& ctx, const sltservices::SltSa& sltsa,
                                    SAMLAuthenticatorOptions options = {});

// Looks the session id up in `store` through a session authenticator named "rest".
TokenAuthFunc SessionAuthnHandler(const base::Context& ctx,
                                  std::shared_ptr<util::sessionmanager::SessionManager> store);

}  // namespace peldor::auth::rest
