// The basic authentication of the agent REST API's "/metrics": the password must be the agent's
// session id, the value of the environment variable AGENT_SESSION_ID read on every call (so a
// changed value takes effect at the next request). Any user name is accepted. The value is the
// API's only credential: it is compared in constant time and never logged or kept.
//
// Safe for concurrent calls.
#pragma once

#include <memory>
#include <string>

#include "auth/principal.h"
#include "base/errors/error.h"

namespace peldor::oaprestserver::auth {

inline constexpr const char* kSessionIdVariable = "AGENT_SESSION_ID";

class AuthHandler {
 public:
  virtual ~AuthHandler() = default;
  // A principal with the user name and no groups; with AGENT_SESSION_ID unset or empty, or
  // another password, the 401 error "unauthenticated for BasicAuth".
  virtual base::Result<std::shared_ptr<const peldor::auth::Principal>> UsernamePasswordScheme(
      const std::string& user, const std::string& password) = 0;
};

std::shared_ptr<AuthHandler> NewUsernamePasswordAuth();

}  // namespace peldor::oaprestserver::auth
