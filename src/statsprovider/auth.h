// The credential sources of provider implementations. AuthProvider gives the token of a
// provider reached with one identity (NAXT, observability agents, the peer instance);
// SecurityCtxProvider gives the token of one QBX host. The implementations are in spauth
// (statsprovider/auth_impl). Neither caches: every call fetches a fresh token. Tokens are secrets:
// never logged, never put into an error text. Safe from any thread.
#pragma once

#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "statsprovider/security_context.h"

namespace peldor::statsprovider {

class AuthProvider {
 public:
  virtual ~AuthProvider() = default;
  // The source's failure is returned unchanged, and then no context.
  virtual base::Result<SecurityContext> GetSecurityContext(const base::Context& ctx) = 0;
};

class SecurityCtxProvider {
 public:
  virtual ~SecurityCtxProvider() = default;
  // The security context for calls to the stats provider of the host `hostId` (DNS name
  // `hostName`) with the privileges of `roleName`.
  virtual base::Result<DwixSecurityContext> GetSecurityContext(const base::Context& ctx,
                                                               std::string_view hostId,
                                                               std::string_view hostName,
                                                               std::string_view roleName) = 0;
};

}  // namespace peldor::statsprovider
