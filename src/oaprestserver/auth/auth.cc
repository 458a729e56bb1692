/*
 * Accepts a basic-auth request when its password equals the session id found in the environment at
 * that moment. The handler holds no state, so one instance serves all calls.
 */
#include "oaprestserver/auth/auth.h"

#include "base/crypto/constant_time.h"
#include "base/openapi/server/errors.h"
#include "util/env_vars.h"

namespace peldor::oaprestserver::auth {
namespace {

class usernamePasswordAuth final : public AuthHandler {
 public:
  base::Result<std::shared_ptr<const peldor::auth::Principal>> UsernamePasswordScheme(
      const std::string& user, const std::string& password) override {
    const std::string sessionId = util::GetEnvVar(kSessionIdVariable);
    // The empty check is needed because an empty password would otherwise equal an empty session
    // id.
    if (sessionId.empty() || !base::crypto::ConstantTimeEqual(password, sessionId)) {
      return {nullptr, base::openapi::server::Unauthenticated("BasicAuth")};
    }
    return {peldor::auth::NewPrincipal(user, {}), {}};
  }
};

}  // namespace

std::shared_ptr<AuthHandler> NewUsernamePasswordAuth() {
  return std::make_shared<usernamePasswordAuth>();
}

}  // namespace peldor::oaprestserver::auth
