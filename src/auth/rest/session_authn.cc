/*
 * Authenticates a request by its session id, which the authenticator looks up in the store it
 * shares with login and logout. An expired id and a deleted one get the same 401 error, and only
 * the log tells the cause.
 */
#include "auth/rest/api_errors.h"
#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "auth/session_authenticator.h"

namespace peldor::auth::rest {

TokenAuthFunc SessionAuthnHandler(const base::Context& ctx,
                                  std::shared_ptr<util::sessionmanager::SessionManager> store) {
  std::shared_ptr<SessionAuthenticator> authenticator =
      NewSessionAuthenticator("rest", std::move(store));
  // Runs under the captured start-up context, as the call brings none of its own.
  return [ctx, authenticator](std::string_view sessionID) -> base::Result<PrincipalPtr> {
    auto [principal, err] = authenticator->Authenticate(ctx, sessionID);
    if (err) {
      Loggers().Logger().Warn("Session Authentication failed", plogger::String("api", "REST"),
                              plogger::Err(err));
      return {nullptr, Unauthenticated("Session")};
    }
    // Logged before the principal is moved out in the return.
    Loggers().Logger().Debug("Session Authentication succeeded", plogger::String("api", "REST"),
                             plogger::String("user", principal->UserName()));
    return {std::move(principal), {}};
  };
}

}  // namespace peldor::auth::rest
