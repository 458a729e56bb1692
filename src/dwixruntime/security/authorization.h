// What the authorization filter asks of others: which privileges a call needs on which
// resources (PrivilegeProvider), whether a user holds them (PermissionValidator), and the last
// word of the authorization handlers. The validator and the handlers are implemented by the
// sessions-and-authentication subsystem; all are called from many request threads at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::security {

// What a privilege guards: the operation itself ({true, fully qualified name, ""}), its package
// ({false, package, ""}) or a resource named in the input ({false, id, resource type}).
class ResourceIdentifier {
 public:
  ResourceIdentifier(bool isOperation, std::string id, std::string resourceType)
      : isOperation_(isOperation), id_(std::move(id)), resourceType_(std::move(resourceType)) {}
  bool IsOperation() const { return isOperation_; }
  const std::string& Id() const { return id_; }
  const std::string& ResourceType() const { return resourceType_; }

  friend bool operator==(const ResourceIdentifier&, const ResourceIdentifier&) = default;
  friend bool operator<(const ResourceIdentifier& a, const ResourceIdentifier& b) {
    return std::tie(a.isOperation_, a.id_, a.resourceType_) <
           std::tie(b.isOperation_, b.id_, b.resourceType_);
  }

 private:
  bool isOperation_;
  std::string id_;
  std::string resourceType_;
};

// The privileges a call needs, by what they guard; one entry per identifier.
using PrivilegeMap = std::map<ResourceIdentifier, std::vector<std::string>>;

class PrivilegeProvider {
 public:
  virtual ~PrivilegeProvider() = default;
  // The privileges of the operation (service id "." operation id) for this input.
  virtual base::Result<PrivilegeMap> GetPrivilegeInfo(std::string_view fullyQualifiedOperName,
                                                      const data::DataValuePtr& input) const = 0;
};

class PermissionValidator {
 public:
  virtual ~PermissionValidator() = default;
  // Whether the user (and the groups) holds every privilege on what it guards.
  virtual base::Result<bool> Validate(const std::string& userName,
                                      const std::vector<std::string>& groups,
                                      const PrivilegeMap& privileges) = 0;
};

class AuthorizationHandler {
 public:
  virtual ~AuthorizationHandler() = default;
  virtual base::Result<bool> Authorize(
      std::string_view serviceId, std::string_view operationId,
      const std::shared_ptr<core::SecurityContext>& securityContext) = 0;
};

}  // namespace peldor::dwixruntime::security
