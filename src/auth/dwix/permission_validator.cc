/*
 * Turns the privilege map it is given around, from resource-to-privileges into
 * privilege-to-resources, so that each distinct privilege costs one request however many resources
 * need it. The requests run one after another under the stored context. A refusal comes back as
 * false with no error, a failed check as false with the error. The factory picks how the client
 * logs in and wires it into the authorizer.
 */
#include "auth/dwix/permission_validator.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "auth/dwix/logger.h"
#include "sltservices/authorizer.h"
#include "sltservices/client.h"
#include "ssolib/ssolib.h"

namespace peldor::auth::dwix {
namespace {

using dwixruntime::security::PrivilegeMap;
using sltservices::ResourceID;

class permissionValidator final : public dwixruntime::security::PermissionValidator {
 public:
  permissionValidator(base::Context ctx, std::shared_ptr<sltservices::PrivilegeChecker> checker)
      : ctx_(std::move(ctx)), privChecker_(std::move(checker)) {}

  base::Result<bool> Validate(const std::string& user, const std::vector<std::string>& groups,
                              const PrivilegeMap& privileges) override {
    // Being an ordered map, this fixes the request order by privilege name. With svc.op needing
    // P.A and P.B and vm-1 needing P.A, it holds two entries: P.A with two resources, P.B with
    // one.
    std::map<std::string, std::vector<ResourceID>> resourcesByPrivilege;
    std::string operationID;
    for (const auto& [resource, privilegeIDs] : privileges) {
      // Used for logging only; if several entries are operations, the last one visited is named.
      if (resource.IsOperation()) operationID = resource.Id();
      const ResourceID asked = resource.ResourceType().empty()
                                   ? sltservices::GlobalPermission()
                                   : ResourceID{resource.ResourceType(), resource.Id()};
      for (const std::string& privilege : privilegeIDs) {
        resourcesByPrivilege[privilege].push_back(asked);
      }
    }

    Loggers().Logger().Debug("Validating permissions",
                             plogger::String("operation_id", operationID));
    const sltservices::GroupList groupNames(groups);
    for (const auto& [privilege, resources] : resourcesByPrivilege) {
      auto [granted, err] =
          privChecker_->CheckPrivilege(ctx_, user, groupNames, resources, {privilege});
      if (err) return {false, err};
      if (!granted) {
        Loggers().Logger().Warn("Permission validation unsuccessful",
                                plogger::String("operation_id", operationID),
                                plogger::String("priv", privilege));
        return {false, {}};
      }
    }
    // An empty privilege map reaches this line without any request and is allowed.
    return {true, {}};
  }

 private:
  const base::Context ctx_;
  const std::shared_ptr<sltservices::PrivilegeChecker> privChecker_;
};

std::shared_ptr<sltservices::Client> authorisationClient(const sltservices::SltSa& sltsa) {
  constexpr std::string_view kClientName = "dwix.authz";
  if (!sltsa.UserName.empty()) {
    // The lambda holds its own copies of the name and password, so it does not depend on `sltsa`
    // outliving this call.
    return sltservices::NewBasicAuthClient(
        kClientName, sltsa.Host, sltsa.Port,
        [user = sltsa.UserName, password = sltsa.Password](const base::Context&) {
          return sltservices::Credentials{user, password};
        });
  }
  return sltservices::NewSAMLAuthClient(kClientName, sltsa.Host, sltsa.Port, ssolib::GetHOKSigner);
}

}  // namespace

std::shared_ptr<dwixruntime::security::PermissionValidator> NewPermissionValidator(
    const base::Context& ctx, const sltservices::SltSa& sltsa) {
  return std::make_shared<permissionValidator>(
      ctx, std::make_shared<sltservices::SltsaAuthorizer>(authorisationClient(sltsa), "dwix"));
}

}  // namespace peldor::auth::dwix
