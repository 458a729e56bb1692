// The cookie session of the REST API: every request that passes the router is counted in the
// cookie "peldor-session", which the client keeps and sends back. The service keeps no session
// state: the count lives in the cookie alone, signed with a key that lives only in this process,
// so a cookie of an earlier run, a tampered one or one older than 30 days starts again at 1.
//
// Safe from any number of requests at once; each works on its own session.
#pragma once

#include <string_view>

#include "base/http/server/server.h"

namespace peldor::handlers {

inline constexpr std::string_view kSessionCookieName = "peldor-session";
inline constexpr std::string_view kTimesSeenKey = "times-seen";

// A handler that counts the request in the session (logged at debug level, "Number of times we
// have seen this session" with "times-seen"), sets the cookie on the answer and then runs
// `next`, so every answer carries the cookie, refusals of credentials included.
base::http::Handler SessionHandler(base::http::Handler next);

}  // namespace peldor::handlers
