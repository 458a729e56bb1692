// AuthorizationFilter: the provider between the authentication filter and the local provider.
// For a call with an authenticated identity it asks the privilege provider what the call needs
// and the permission validator whether the caller holds it; then the handlers, in the order
// added, have the last word. A call without an identity (an operation open to unauthenticated
// calls) passes without a check.
//
// Handlers are added before the first call; afterwards the filter is only read, by many request
// threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/security/authorization.h"
#include "dwixruntime/security/user_identity.h"

namespace peldor::dwixruntime::security {

class AuthorizationFilter final : public core::APIProvider {
 public:
  AuthorizationFilter(std::shared_ptr<core::APIProvider> provider,
                      std::shared_ptr<const PrivilegeProvider> privilegeProv,
                      std::shared_ptr<PermissionValidator> pValidator)
      : provider_(std::move(provider)),
        privilegeProv_(std::move(privilegeProv)),
        pValidator_(std::move(pValidator)) {}

  void AddHandler(std::shared_ptr<AuthorizationHandler> handler) {
    handlers_.push_back(std::move(handler));
  }

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override;

 private:
  std::vector<std::shared_ptr<AuthorizationHandler>> handlers_;
  std::shared_ptr<core::APIProvider> provider_;
  std::shared_ptr<const PrivilegeProvider> privilegeProv_;
  std::shared_ptr<PermissionValidator> pValidator_;
};

// The identity the authentication filter stored; none (and no error) when there is none; the
// runtime errors "Missing Security Context" without a security context and the identity
// conversion error for a property that is no stored identity (a value from the wire).
base::Result<UserIdentityPtr> RetrieveUserIdentity(const core::ExecutionContextPtr& ctx);
// "domain\user" with a domain, else the user name.
std::string RetrieveUserName(const UserIdentity& identity);

}  // namespace peldor::dwixruntime::security
