// The error answers of the REST API's authentication and authorisation.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/status_error.h"

namespace peldor::auth::rest {

// 401 "unauthenticated for <scheme>".
inline base::Error Unauthenticated(std::string_view scheme) {
  return base::http::NewStatusError(401, "unauthenticated for " + std::string(scheme));
}

// 403 "authorization failed".
inline base::Error AuthorizationFailed() {
  return base::http::NewStatusError(403, "authorization failed");
}

}  // namespace peldor::auth::rest
