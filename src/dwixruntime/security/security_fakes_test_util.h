// Test helpers: recording authentication handlers, permission validator and authorization
// handlers that answer what the test sets, and execution contexts with wire security values.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/security/authentication_handler.h"
#include "dwixruntime/security/authorization.h"

namespace peldor::dwixruntime::security {

// Gives each caller the same preset identity and error, whatever security context it passes. Both
// parts are returned together, so a test can also pair an identity with an error. With the default
// arguments the answer is a null identity and no error.
class FakeAuthenticationHandler final : public AuthenticationHandler {
 public:
  FakeAuthenticationHandler(UserIdentityPtr identity = nullptr, base::Error err = {})
      : identity_(std::move(identity)), err_(std::move(err)) {}
  base::Result<UserIdentityPtr> Authenticate(
      const std::shared_ptr<core::SecurityContext>&) override {
    ++calls;
    return {identity_, err_};
  }
  std::string SupportedScheme() const override { return "fake"; }
  // Atomic so that handlers called from several threads at once still give an exact count.
  std::atomic<int> calls = 0;

 private:
  UserIdentityPtr identity_;
  base::Error err_;
};

// Records the arguments of each Validate call in order and then gives the preset answer, so a test
// can check which user, groups and privileges the code under test passed on.
class FakeValidator final : public PermissionValidator {
 public:
  struct Call {
    std::string user;
    std::vector<std::string> groups;
    PrivilegeMap privileges;
  };
  explicit FakeValidator(bool allowed = true, base::Error err = {})
      : allowed_(allowed), err_(std::move(err)) {}
  base::Result<bool> Validate(const std::string& userName, const std::vector<std::string>& groups,
                              const PrivilegeMap& privileges) override {
    std::lock_guard lock(mu_);
    // The strings, groups and privileges are copied, since the references need not outlive the
    // call.
    calls_.push_back(Call{userName, groups, privileges});
    return {allowed_, err_};
  }
  // Returns a copy taken under the lock, so a test can walk through it while other threads are
  // still calling Validate.
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  bool allowed_;
  base::Error err_;
  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

// Counts the calls and drops their arguments. The verdict has no default here, so each test must
// say whether the handler allows the call.
class FakeAuthorizationHandler final : public AuthorizationHandler {
 public:
  explicit FakeAuthorizationHandler(bool allowed, base::Error err = {})
      : allowed_(allowed), err_(std::move(err)) {}
  base::Result<bool> Authorize(std::string_view, std::string_view,
                               const std::shared_ptr<core::SecurityContext>&) override {
    ++calls;
    return {allowed_, err_};
  }
  std::atomic<int> calls = 0;

 private:
  bool allowed_;
  base::Error err_;
};

// An execution context whose security context holds these wire properties.
inline core::ExecutionContextPtr WireContext(
    std::vector<std::pair<std::string, base::json::Value>> properties) {
  auto security = core::NewSecurityContextImpl();
  for (auto& [key, value] : properties) {
    // A value wrapped this way stays a wire value: even under "authnIdentity" it is not read back
    // as an identity. Tests that need a real one must store an IdentityProperty instead.
    security->SetProperty(key, core::WireProperty(std::move(value)));
  }
  return core::NewExecutionContext(nullptr, security);
}

// Without a domain argument the domain stays absent, which differs from a domain that is present
// but empty.
inline UserIdentityPtr Identity(std::string user, std::optional<std::string> domain = {},
                                std::vector<std::string> groups = {}) {
  auto identity = std::make_shared<UserIdentity>(std::move(user));
  identity->SetDomain(std::move(domain));
  identity->SetGroups(std::move(groups));
  return identity;
}

}  // namespace peldor::dwixruntime::security
