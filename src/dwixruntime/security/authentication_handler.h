// AuthenticationHandler: establishes who a call comes from for one scheme. Implemented by the
// sessions-and-authentication subsystem; called from many request threads at once.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/security/user_identity.h"

namespace peldor::dwixruntime::security {

class AuthenticationHandler {
 public:
  virtual ~AuthenticationHandler() = default;
  // The caller's identity; neither identity nor error when the handler does not deal with the
  // request's scheme. An error that carries a standard error record is answered as that record.
  virtual base::Result<UserIdentityPtr> Authenticate(
      const std::shared_ptr<core::SecurityContext>& securityContext) = 0;
  // The scheme id the handler deals with.
  virtual std::string SupportedScheme() const = 0;
};

}  // namespace peldor::dwixruntime::security
