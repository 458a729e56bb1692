/*
 * Login opens a session in the store for a principal the server has already authenticated, and
 * turns the store's answer into an HTTP status and body.
 */
#include <string>

#include "auth/rest/logger.h"
#include "auth/rest/session_handlers.h"
#include "base/gofmt/rfc3339.h"

namespace peldor::auth::rest {

LoginHandlerFunc LoginHandler(std::shared_ptr<util::sessionmanager::SessionManager> store,
                              base::Clock& clock) {
  // `clock` is held by reference and must outlive the returned function.
  return [store = std::move(store), &clock](const PostLoginParams& params,
                                            const PrincipalPtr& principal) -> Responder {
    const base::Time expiration = clock.Now() + kSessionLifetime;
    auto [sessionID, err] = store->Create(params.HTTPRequest.Context, principal, expiration);
    if (err) {
      // The cause goes to the log alone; the client gets a bare 500.
      Loggers().Logger().Error("Failed to create session", plogger::Err(err));
      return {500, std::nullopt};
    }
    // The id stays out of the log, since whoever holds it can authenticate with it.
    Loggers().Logger().Info(
        "Login succeeded",
        plogger::String("expiration",
                        base::gofmt::FormatRFC3339Nano(base::gofmt::InUTC(expiration)).value));
    return {200, SessionIDBody{std::move(sessionID)}};
  };
}

}  // namespace peldor::auth::rest
