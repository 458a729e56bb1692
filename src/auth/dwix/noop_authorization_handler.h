// The JSON-RPC API's only authorization handler: the permission validator has already decided,
// so it allows every call that reaches it. Stateless; safe from any thread.
#pragma once

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/security/authorization.h"

namespace peldor::auth::dwix {

class noopAuthorizationHandler final : public dwixruntime::security::AuthorizationHandler {
 public:
  base::Result<bool> Authorize(
      std::string_view, std::string_view,
      const std::shared_ptr<dwixruntime::core::SecurityContext>&) override {
    return {true, {}};
  }
};

}  // namespace peldor::auth::dwix
