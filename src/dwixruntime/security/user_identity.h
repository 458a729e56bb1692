// UserIdentity: who a call was authenticated as, as an authentication handler established it.
// The authentication filter stores it in the call's security context under "authnIdentity"; the
// authorization filter reads it there. Values that came from the wire under that key are never
// taken for an identity.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"

namespace peldor::dwixruntime::security {

struct UserIdentity {
  UserIdentity() = default;
  explicit UserIdentity(std::string name) : userName(std::move(name)) {}

  const std::string& UserName() const { return userName; }
  const std::optional<std::string>& Domain() const { return domain; }
  const std::vector<std::string>& Groups() const { return groups; }
  void SetDomain(std::optional<std::string> d) { domain = std::move(d); }
  void SetGroups(std::vector<std::string> g) { groups = std::move(g); }

  std::string userName;
  std::optional<std::string> domain;
  std::vector<std::string> groups;
};
PELDOR_RECORD(UserIdentity, "security", PELDOR_FIELD(userName, R"(json:"userName")"),
              PELDOR_FIELD(domain, R"(json:"domain")"), PELDOR_FIELD(groups, R"(json:"groups")"))

using UserIdentityPtr = std::shared_ptr<UserIdentity>;

// The identity as a security-context property.
base::reflect::Any IdentityProperty(UserIdentityPtr identity);
// The identity a property holds, or null for a property that is no UserIdentity the framework
// stored (a wire value among them).
UserIdentityPtr AsUserIdentity(const base::reflect::Any& property);

}  // namespace peldor::dwixruntime::security
