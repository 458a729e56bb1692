/*
 * Logout deletes the session named in the body only when the session-id header holds the same id;
 * the principal plays no part in that decision.
 */
#include <string>

#include "auth/rest/logger.h"
#include "auth/rest/session_handlers.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::rest {

LogoutHandlerFunc LogoutHandler(std::shared_ptr<util::sessionmanager::SessionManager> store) {
  return [store = std::move(store)](const PostLogoutParams& params,
                                    const PrincipalPtr&) -> Responder {
    const std::string& named = params.Body.SessionID;
    // Empty when the request came without a session header. The test below then refuses even an
    // empty body id, which would otherwise compare equal.
    const std::string authenticated = params.HTTPRequest.Header.Get(kSessionIDHeader);
    // Any holder of a session could otherwise end everyone else's. The answer stays 204, so
    // callers see the same exchange either way.
    if (authenticated.empty() || named != authenticated) {
      // Fingerprints tell the two sessions apart in the log without writing down usable ids.
      Loggers().Logger().Warn(
          "Logout names another session; nothing deleted",
          plogger::String("sessionID", util::sessionmanager::Fingerprint(named)),
          plogger::String("authenticatedSessionID",
                          util::sessionmanager::Fingerprint(authenticated)));
      return {204, std::nullopt};
    }
    store->Delete(params.HTTPRequest.Context, named);
    Loggers().Logger().Info("Deleted session",
                            plogger::String("sessionID", util::sessionmanager::Fingerprint(named)));
    return {204, std::nullopt};
  };
}

}  // namespace peldor::auth::rest
