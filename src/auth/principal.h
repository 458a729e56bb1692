// An authenticated caller of the service's APIs: a user name and its groups, in the order the
// authenticator received them. Immutable; shared freely between threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/sessionmanager/session.h"

namespace peldor::auth {

class Principal final : public util::sessionmanager::PrincipalInterface {
 public:
  Principal(std::string user, std::vector<std::string> groups)
      : userName(std::move(user)), groupNames(std::move(groups)) {}

  const std::vector<std::string>& GroupNames() const override { return groupNames; }
  const std::string& UserName() const override { return userName; }

 private:
  std::string userName;
  std::vector<std::string> groupNames;
};

inline std::shared_ptr<const Principal> NewPrincipal(std::string userName,
                                                     std::vector<std::string> groupNames) {
  return std::make_shared<const Principal>(std::move(userName), std::move(groupNames));
}

}  // namespace peldor::auth
