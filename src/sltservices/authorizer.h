// Privilege checks by the management server's authorisation service: whether a user with a set
// of groups holds every one of a set of privileges on a set of resources (the global permission
// resource unless the caller names others). The service keeps no access rules of its own.
//
// One SltsaAuthorizer serves every request of its API at once: it keeps nothing but two atomic
// counters, and its Client handles concurrent use and session renewal.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "sltservices/client.h"

namespace peldor::sltservices {

inline constexpr std::string_view kPrivilegePath = "/rest/com/tuvora/kivra/authz/privilege";

// The groups of a user; absent (sent as null) is not the same as empty (sent as []).
using GroupList = std::optional<std::vector<std::string>>;

// A resource the privileges are asked about.
struct ResourceID {
  std::string Type;
  std::string ID;
};
PELDOR_RECORD(ResourceID, "sltservices", PELDOR_FIELD(Type, R"(json:"type")"),
              PELDOR_FIELD(ID, R"(json:"id")"))

// The global permission resource.
ResourceID GlobalPermission();

struct batchQuerySpec {
  std::vector<ResourceID> ResourceIDs;
  std::string UserName;
  // Absent: written as null.
  std::optional<std::vector<std::string>> GroupNames;
};
PELDOR_RECORD(batchQuerySpec, "sltservices", PELDOR_FIELD(ResourceIDs, R"(json:"resource_id")"),
              PELDOR_FIELD(UserName, R"(json:"user_name")"),
              PELDOR_FIELD(GroupNames, R"(json:"group_name")"))

struct batchHasPrivilegesArgs {
  batchQuerySpec QuerySpec;
  std::vector<std::string> PrivilegeIDs;
};
PELDOR_RECORD(batchHasPrivilegesArgs, "sltservices",
              PELDOR_FIELD(QuerySpec, R"(json:"query_spec")"),
              PELDOR_FIELD(PrivilegeIDs, R"(json:"privilege_ids")"))

struct batchHasPrivilegesResult {
  // One answer per privilege id; a null counts as not held.
  std::vector<std::optional<bool>> Value;
};
PELDOR_RECORD(batchHasPrivilegesResult, "sltservices", PELDOR_FIELD(Value, R"(json:"value")"))

// The general check, used by the JSON-RPC API's permission validator.
class PrivilegeChecker {
 public:
  virtual ~PrivilegeChecker() = default;
  // CheckPrivilege on the global permission resource alone.
  virtual base::Result<bool> CheckGlobalPrivilege(const base::Context& ctx,
                                                  const std::string& userName,
                                                  const GroupList& groupNames,
                                                  const std::vector<std::string>& privilegeIDs) = 0;
  // Granted only when the server answers true for every privilege. A failed request is an
  // error; a denial is not.
  virtual base::Result<bool> CheckPrivilege(const base::Context& ctx, const std::string& userName,
                                            const GroupList& groupNames,
                                            const std::vector<ResourceID>& resourceIDs,
                                            const std::vector<std::string>& privilegeIDs) = 0;
};

// One question per kind of access, used by the REST API's route authorisation. (It belongs
// with the authentication handlers, but those build on this package.)
class ExternalAuthorizer {
 public:
  virtual ~ExternalAuthorizer() = default;
  virtual base::Result<bool> HasCollectAnyPermission(const base::Context& ctx,
                                                     const std::string& userName,
                                                     const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasConfigEditPermission(const base::Context& ctx,
                                                     const std::string& userName,
                                                     const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasConfigViewPermission(const base::Context& ctx,
                                                     const std::string& userName,
                                                     const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasDiscoveryPermission(const base::Context& ctx,
                                                    const std::string& userName,
                                                    const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasHealthPermission(const base::Context& ctx,
                                                 const std::string& userName,
                                                 const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasQueryAnyPermission(const base::Context& ctx,
                                                   const std::string& userName,
                                                   const GroupList& groupNames) = 0;
  virtual base::Result<bool> HasTelemetryPermission(const base::Context& ctx,
                                                    const std::string& userName,
                                                    const GroupList& groupNames) = 0;
};

struct SltsaAuthorizerConfig {
  // The time limit of one check, within the caller's own.
  base::Duration permissionCheckTimeout = std::chrono::seconds(60);
};

class SltsaAuthorizer final : public PrivilegeChecker, public ExternalAuthorizer {
 public:
  // Registers the gauges "<telemetryName>.sltservices.authz-request-failed" and
  // "<telemetryName>.sltservices.privilege-check-failed".
  SltsaAuthorizer(std::shared_ptr<Client> sltClient, std::string_view telemetryName,
                  SltsaAuthorizerConfig config = {});

  base::Result<bool> CheckGlobalPrivilege(const base::Context& ctx, const std::string& userName,
                                          const GroupList& groupNames,
                                          const std::vector<std::string>& privilegeIDs) override;
  base::Result<bool> CheckPrivilege(const base::Context& ctx, const std::string& userName,
                                    const GroupList& groupNames,
                                    const std::vector<ResourceID>& resourceIDs,
                                    const std::vector<std::string>& privilegeIDs) override;

  base::Result<bool> HasCollectAnyPermission(const base::Context& ctx, const std::string& userName,
                                             const GroupList& groupNames) override;
  base::Result<bool> HasConfigEditPermission(const base::Context& ctx, const std::string& userName,
                                             const GroupList& groupNames) override;
  base::Result<bool> HasConfigViewPermission(const base::Context& ctx, const std::string& userName,
                                             const GroupList& groupNames) override;
  base::Result<bool> HasDiscoveryPermission(const base::Context& ctx, const std::string& userName,
                                            const GroupList& groupNames) override;
  base::Result<bool> HasHealthPermission(const base::Context& ctx, const std::string& userName,
                                         const GroupList& groupNames) override;
  base::Result<bool> HasQueryAnyPermission(const base::Context& ctx, const std::string& userName,
                                           const GroupList& groupNames) override;
  base::Result<bool> HasTelemetryPermission(const base::Context& ctx, const std::string& userName,
                                            const GroupList& groupNames) override;

  struct telemetryOfSltsaAuthorizer {
    std::atomic<std::int64_t> authzRequestFailed{0};
    std::atomic<std::int64_t> privilegeCheckFailed{0};
  };

 private:
  base::Result<bool> hasPrivilege(const base::Context& ctx, const std::string& userName,
                                  const GroupList& groupNames, std::string_view privilegeID);

  std::shared_ptr<Client> client;
  SltsaAuthorizerConfig config_;
  // Shared with the gauges, which outlive the authorizer.
  std::shared_ptr<telemetryOfSltsaAuthorizer> tele = std::make_shared<telemetryOfSltsaAuthorizer>();
};

}  // namespace peldor::sltservices
