// The client of the management server's single-sign-on administration service, a SOAP service
// of its own in "urn:sso", version "version2": it finds the service's endpoint through the
// lookup service, reads the administration and group-check service contents, and offers the
// operations on local principals, groups, roles, searches, and login and logout. Each operation
// sends one request through the stubs of methods/ and returns the round trip's error unchanged
// (a SOAP fault as the fault error, its detail decoded as a management API fault once
// types::RegisterTypes has run); nothing is retried or logged here.
//
// The login carries no credentials of its own: the caller puts a holder-of-key signer into the
// SOAP header of the context, which signs the login body's canonical text.
//
// A client is complete when NewClient returns and is only read afterwards, so any number of
// threads may use one client at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/ssoadmin/types/types.h"

namespace peldor::torvane::ssoadmin {

// Where the lookup service registers the administration endpoint.
inline constexpr std::string_view kServiceProduct = "com.tuvora.kivra";
inline constexpr std::string_view kServiceType = "cs.identity";
inline constexpr std::string_view kEndpointProtocol = "selka";
inline constexpr std::string_view kEndpointType = "com.tuvora.kivra.cs.identity.admin";
// The endpoint's path on the management server when the lookup service names none.
inline constexpr std::string_view kDefaultPath = "/sso-adminserver/sdk";
inline constexpr std::string_view kNamespace = "sso";
inline constexpr std::string_view kVersion = "version2";
// The well-known name of the server's system domain, the default of Options::SystemDomain.
inline constexpr std::string_view kDefaultSystemDomain = "saltrim.local";

inline const types::ManagedObjectReference ServiceInstance{"SsoAdminServiceInstance",
                                                           "SsoAdminServiceInstance"};
inline const types::ManagedObjectReference GroupcheckServiceInstance{"SsoGroupcheckServiceInstance",
                                                                     "ServiceInstance"};

struct Options {
  // The domain of names without one and of searches, unless the endpoint's address names one.
  std::string SystemDomain = std::string(kDefaultSystemDomain);
};

class Client final : public dal25::soap::RoundTripper {
 public:
  // The SOAP client of the administration endpoint; every request goes through it.
  std::shared_ptr<dal25::soap::Client> SoapClient;
  types::AdminServiceContent ServiceContent;
  types::GroupcheckServiceContent GroupCheck;
  std::string Domain;
  std::int32_t Limit = 100;

  base::Error RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                        dal25::soap::HasFault& res) override;

  base::Error CreateSolutionUser(const base::Context& ctx, std::string_view name,
                                 const types::AdminSolutionDetails& details);
  base::Error UpdateSolutionUser(const base::Context& ctx, std::string_view name,
                                 const types::AdminSolutionDetails& details);
  base::Error DeletePrincipal(const base::Context& ctx, std::string_view name);
  base::Error AddUsersToGroup(const base::Context& ctx, std::string_view group,
                              const std::vector<types::PrincipalId>& ids);
  base::Error RemoveUsersFromGroup(const base::Context& ctx, std::string_view group,
                                   const std::vector<types::PrincipalId>& ids);
  base::Error AddGroupsToGroup(const base::Context& ctx, std::string_view group,
                               const std::vector<types::PrincipalId>& ids);
  base::Error CreateGroup(const base::Context& ctx, std::string_view name,
                          const types::AdminGroupDetails& details);
  base::Error UpdateGroup(const base::Context& ctx, std::string_view name,
                          const types::AdminGroupDetails& details);
  base::Error CreatePersonUser(const base::Context& ctx, std::string_view name,
                               const types::AdminPersonDetails& details, std::string_view password);
  base::Error UpdatePersonUser(const base::Context& ctx, std::string_view name,
                               const types::AdminPersonDetails& details);
  base::Error ResetPersonPassword(const base::Context& ctx, std::string_view name,
                                  std::string_view password);

  // The name is sent unchanged, "@" and all.
  base::Result<std::optional<types::AdminSolutionUser>> FindSolutionUser(const base::Context& ctx,
                                                                         std::string_view name);
  base::Result<std::optional<types::AdminPersonUser>> FindPersonUser(const base::Context& ctx,
                                                                     std::string_view name);
  base::Result<std::optional<types::AdminUser>> FindUser(const base::Context& ctx,
                                                         std::string_view name);
  base::Result<std::optional<types::AdminGroup>> FindGroup(const base::Context& ctx,
                                                           std::string_view name);
  base::Result<std::vector<types::AdminSolutionUser>> FindSolutionUsers(const base::Context& ctx,
                                                                        std::string_view search);
  base::Result<std::vector<types::AdminPersonUser>> FindPersonUsers(const base::Context& ctx,
                                                                    std::string_view search);
  base::Result<std::vector<types::AdminGroup>> FindGroups(const base::Context& ctx,
                                                          std::string_view search);
  // With an empty `groups` the server's list of every parent group of `id`; with groups to
  // check, an empty list and nothing asked.
  base::Result<std::vector<types::PrincipalId>> FindParentGroups(
      const base::Context& ctx, const types::PrincipalId& id,
      const std::vector<types::PrincipalId>& groups);

  base::Error Login(const base::Context& ctx);
  base::Error Logout(const base::Context& ctx);

  base::Result<bool> SetRole(const base::Context& ctx, const types::PrincipalId& id,
                             std::string_view role);
  base::Result<bool> GrantWSTrustRole(const base::Context& ctx, const types::PrincipalId& id,
                                      std::string_view role);
  base::Result<bool> RevokeWSTrustRole(const base::Context& ctx, const types::PrincipalId& id,
                                       std::string_view role);

  // `name` split at its first "@": the part before it and the domain after it; without one,
  // the whole name in the client's domain.
  types::PrincipalId parseID(std::string_view name) const;
};

// A client of the administration endpoint that the lookup service of the server `c` talks to
// registers, else of kDefaultPath on that server, made from c's SOAP client (its trust,
// thumbprints and cookies) with both service contents read. Fails with the service client's
// error for a registered address that does not parse, or with the round trip's error of either
// service content; no client then.
base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c,
                                                const Options& options = {});

}  // namespace peldor::torvane::ssoadmin
