// Login and logout of the REST API: sessions of the API's own session store, opened for a
// caller who authenticated with a SAML token and closed by their holder. Both handlers are
// safe for concurrent calls: the store serialises its own operations.
#pragma once

#include <memory>

#include "auth/rest/handler_instances.h"
#include "base/clock/clock.h"
#include "util/sessionmanager/session_manager.h"

namespace peldor::auth::rest {

// How long a session opened by a login lasts.
inline constexpr base::Duration kSessionLifetime = std::chrono::seconds(600);

// Opens a session for the principal that expires kSessionLifetime after `clock`'s now: 200
// {"sessionID": id}, or 500 without a body when the store refuses it.
LoginHandlerFunc LoginHandler(std::shared_ptr<util::sessionmanager::SessionManager> store,
                              base::Clock& clock);

// Ends the session the body names when it is the one that authenticated the request (the
// session-id header), so a caller can end only its own session; another id is logged and left
// alone. Answers 204 either way.
LogoutHandlerFunc LogoutHandler(std::shared_ptr<util::sessionmanager::SessionManager> store);

}  // namespace peldor::auth::rest
