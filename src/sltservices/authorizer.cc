/*
 * Asks the management server's authorisation service whether a user and their groups hold certain
 * privileges, and reduces the reply to granted, denied or failed. All checks end in
 * CheckPrivilege: the Has...Permission methods each supply one fixed privilege id to hasPrivilege,
 * which goes through CheckGlobalPrivilege to ask about the global resource. CheckPrivilege sends
 * one request under a time limit and counts failed requests and denials separately. The two
 * counters are exposed as gauges and are the only state that changes between calls.
 */
#include "sltservices/authorizer.h"

#include <algorithm>
#include <utility>

#include "base/json/encode.h"
#include "introspect/telemetry.h"
#include "plogger/field.h"
#include "sltservices/logger.h"

namespace peldor::sltservices {
namespace {

// Used for log fields only. A list that cannot be encoded is logged as "null" instead of failing
// the check.
std::string JsonList(const std::vector<std::string>& items) {
  auto [text, err] = base::json::Marshal(items);
  return err ? "null" : text;
}

}  // namespace

ResourceID GlobalPermission() { return {"PermissionFolder", "global-permission"}; }

SltsaAuthorizer::SltsaAuthorizer(std::shared_ptr<Client> sltClient, std::string_view telemetryName,
                                 SltsaAuthorizerConfig config)
    : client(std::move(sltClient)), config_(config) {
  const std::string prefix = std::string(telemetryName) + ".sltservices.";
  // The lambda copies the shared pointer rather than capturing this, so the gauge can still read
  // the counters after the authorizer is gone. With the telemetry name "api" the gauge is called
  // "api.sltservices.authz-request-failed".
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + "authz-request-failed", [t = tele] {
    return static_cast<double>(t->authzRequestFailed.load());
  });
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + "privilege-check-failed", [t = tele] {
    return static_cast<double>(t->privilegeCheckFailed.load());
  });
}

base::Result<bool> SltsaAuthorizer::CheckGlobalPrivilege(
    const base::Context& ctx, const std::string& userName, const GroupList& groupNames,
    const std::vector<std::string>& privilegeIDs) {
  return CheckPrivilege(ctx, userName, groupNames, {GlobalPermission()}, privilegeIDs);
}

// Callers must look at the error as well as the value: false comes back both for a denial, with an
// empty error, and for a failed request, with the error set.
base::Result<bool> SltsaAuthorizer::CheckPrivilege(const base::Context& ctx,
                                                   const std::string& userName,
                                                   const GroupList& groupNames,
                                                   const std::vector<ResourceID>& resourceIDs,
                                                   const std::vector<std::string>& privilegeIDs) {
  Loggers().Logger().Info("Requesting authz svc",
                          plogger::Any("privileges", JsonList(privilegeIDs)));
  // Derived from the caller's context, so whichever limit is earlier applies: a caller with 5
  // seconds left does not get the default 60.
  auto [limited, cancel] = base::WithTimeout(ctx, config_.permissionCheckTimeout);
  // Filled by position: the inner braces are the query spec with resources, user and groups in
  // that order. Reordering the fields of these structs would change what is sent.
  batchHasPrivilegesArgs args{{resourceIDs, userName, groupNames}, privilegeIDs};
  batchHasPrivilegesResult result;
  base::Error err = client->Do(limited, "POST", kPrivilegePath, "~action=batch-has-privileges",
                               base::reflect::Value::Of(args), base::reflect::Value::Of(result));
  // Called before the error is looked at, so the timeout is released on every path out of the
  // function.
  cancel();
  if (err) {
    Loggers().Logger().Info("Request to authz service failed",
                            plogger::String("path", std::string(kPrivilegePath)),
                            plogger::Err(err));
    // Only requests that failed are counted here; a denial goes to the other counter, so an
    // unreachable service and a user without rights can be told apart.
    tele->authzRequestFailed.fetch_add(1);
    return {false, err};
  }
  // The check for an empty list is needed because all_of is true for one, which would turn a reply
  // without answers into a grant. [true, true] is granted, while [true, false], [true, null] and
  // [] are denied.
  const bool granted =
      !result.Value.empty() && std::all_of(result.Value.begin(), result.Value.end(),
                                           [](const std::optional<bool>& v) { return v && *v; });
  if (!granted) {
    Loggers().Logger().Warn(
        "Privilege check returned negative", plogger::String("username", userName),
        plogger::Any("groupnames", groupNames ? JsonList(*groupNames) : "null"));
    tele->privilegeCheckFailed.fetch_add(1);
    return {false, {}};
  }
  return {true, {}};
}

// A list with one id, so the all-of rule in CheckPrivilege comes down to a single answer. Errors
// and denials are passed through unchanged.
base::Result<bool> SltsaAuthorizer::hasPrivilege(const base::Context& ctx,
                                                 const std::string& userName,
                                                 const GroupList& groupNames,
                                                 std::string_view privilegeID) {
  return CheckGlobalPrivilege(ctx, userName, groupNames, {std::string(privilegeID)});
}

base::Result<bool> SltsaAuthorizer::HasCollectAnyPermission(const base::Context& ctx,
                                                            const std::string& userName,
                                                            const GroupList& groupNames) {
  return hasPrivilege(ctx, userName, groupNames, "Peldor.CollectAny");
}

base::Result<bool> SltsaAuthorizer::HasConfigEditPermission(const base::Context& ctx,
                                                            const std::string& userName,
                                                            const GroupList& groupNames) {
  return hasPrivilege(ctx, userName, groupNames, "Peldor.Settings");
}

base::Result<bool> SltsaAuthorizer::HasConfigViewPermission(const base::Context& ctx,
                                                            const std::string& userName,
                                                            const GroupList& groupNames) {
  // The same privilege as for discovery below, so a user has either both kinds of access or
  // neither. Editing the configuration needs a different one, and holding that does not imply this
  // one here.
  return hasPrivilege(ctx, userName, groupNames, "System.View");
}

base::Result<bool> SltsaAuthorizer::HasDiscoveryPermission(const base::Context& ctx,
                                                           const std::string& userName,
                                                           const GroupList& groupNames) {
  // Kept as a question of its own although it asks for the same privilege as viewing the
  // configuration; changing the id here leaves the other check as it is.
  return hasPrivilege(ctx, userName, groupNames, "System.View");
}

base::Result<bool> SltsaAuthorizer::HasHealthPermission(const base::Context& ctx,
                                                        const std::string& userName,
                                                        const GroupList& groupNames) {
  return hasPrivilege(ctx, userName, groupNames, "Global.Health");
}

base::Result<bool> SltsaAuthorizer::HasQueryAnyPermission(const base::Context& ctx,
                                                          const std::string& userName,
                                                          const GroupList& groupNames) {
  return hasPrivilege(ctx, userName, groupNames, "Peldor.QueryAny");
}

base::Result<bool> SltsaAuthorizer::HasTelemetryPermission(const base::Context& ctx,
                                                           const std::string& userName,
                                                           const GroupList& groupNames) {
  // Separate from the health privilege, so access to health data does not open telemetry, nor the
  // reverse.
  return hasPrivilege(ctx, userName, groupNames, "Global.Diagnostics");
}

}  // namespace peldor::sltservices
