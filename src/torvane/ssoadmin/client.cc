/*
 * Carries out single-sign-on administration by turning each operation into one request record,
 * passing it to a generated-style stub and reducing the stub's answer to an error or to its
 * Returnval. The stubs receive the client itself as their transport and come back through
 * RoundTrip to the SOAP client. Requests are addressed with references from two service contents,
 * so NewClient must set the SOAP client first, then read both contents, before other operations
 * can work. NewClient also settles the domain that parseID and the searches fall back on.
 */
#include "torvane/ssoadmin/client.h"

#include "base/gofmt/path.h"
#include "torvane/lookup/client.h"
#include "torvane/ssoadmin/methods/methods.h"
#include "torvane/ssoadmin/types/method_records.h"

namespace peldor::torvane::ssoadmin {
namespace {

// The stub's error alone, for the methods whose answer is dropped.
template <class Res>
base::Error ErrorOf(base::Result<Res> r) {
  return r.err;
}

// The answer's Returnval, or the empty value and the error.
template <class Res>
auto ReturnvalOf(base::Result<std::shared_ptr<Res>> r)
    -> base::Result<decltype(std::declval<Res>().Returnval)> {
  // The error is tested before the answer is touched. A null answer without an error gives the
  // empty value and no error, so for the optional results it looks the same as nothing found.
  if (r.err || r.value == nullptr) return {{}, r.err};
  // Moves the value out of the shared answer, which suits stub results that nobody reads
  // afterwards.
  return {std::move(r.value->Returnval), {}};
}

}  // namespace

// The stubs call this through the RoundTripper interface, since every operation passes *this to
// them. SoapClient must be set by then, as it is dereferenced unchecked.
base::Error Client::RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                              dal25::soap::HasFault& res) {
  return SoapClient->RoundTrip(ctx, req, res);
}

base::Error Client::CreateSolutionUser(const base::Context& ctx, std::string_view name,
                                       const types::AdminSolutionDetails& details) {
  // The request record is filled by position: the service reference first, then the name and the
  // details. The name is copied because the record owns its strings while the caller passes a
  // view.
  return ErrorOf(methods::CreateLocalSolutionUser(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name), details}));
}

base::Error Client::UpdateSolutionUser(const base::Context& ctx, std::string_view name,
                                       const types::AdminSolutionDetails& details) {
  return ErrorOf(methods::UpdateLocalSolutionUserDetails(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name), details}));
}

base::Error Client::DeletePrincipal(const base::Context& ctx, std::string_view name) {
  // The name goes out whole, without parseID, so a domain written after "@" is not split off here.
  return ErrorOf(methods::DeleteLocalPrincipal(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name)}));
}

base::Error Client::AddUsersToGroup(const base::Context& ctx, std::string_view group,
                                    const std::vector<types::PrincipalId>& ids) {
  // The record takes the members before the group, the reverse of this method's parameters; the
  // same order holds for the other two membership operations.
  return ErrorOf(methods::AddUsersToLocalGroup(
      ctx, *this, {ServiceContent.PrincipalManagementService, ids, std::string(group)}));
}

base::Error Client::RemoveUsersFromGroup(const base::Context& ctx, std::string_view group,
                                         const std::vector<types::PrincipalId>& ids) {
  // Unlike the add operations, which have one stub for users and another for groups, removal goes
  // through a stub for principals.
  return ErrorOf(methods::RemovePrincipalsFromLocalGroup(
      ctx, *this, {ServiceContent.PrincipalManagementService, ids, std::string(group)}));
}

base::Error Client::AddGroupsToGroup(const base::Context& ctx, std::string_view group,
                                     const std::vector<types::PrincipalId>& ids) {
  return ErrorOf(methods::AddGroupsToLocalGroup(
      ctx, *this, {ServiceContent.PrincipalManagementService, ids, std::string(group)}));
}

base::Error Client::CreateGroup(const base::Context& ctx, std::string_view name,
                                const types::AdminGroupDetails& details) {
  return ErrorOf(methods::CreateLocalGroup(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name), details}));
}

base::Error Client::UpdateGroup(const base::Context& ctx, std::string_view name,
                                const types::AdminGroupDetails& details) {
  return ErrorOf(methods::UpdateLocalGroupDetails(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name), details}));
}

base::Error Client::CreatePersonUser(const base::Context& ctx, std::string_view name,
                                     const types::AdminPersonDetails& details,
                                     std::string_view password) {
  // The password is the last field, after the details, and is copied into the request record.
  return ErrorOf(
      methods::CreateLocalPersonUser(ctx, *this,
                                     {ServiceContent.PrincipalManagementService, std::string(name),
                                      details, std::string(password)}));
}

base::Error Client::UpdatePersonUser(const base::Context& ctx, std::string_view name,
                                     const types::AdminPersonDetails& details) {
  return ErrorOf(methods::UpdateLocalPersonUserDetails(
      ctx, *this, {ServiceContent.PrincipalManagementService, std::string(name), details}));
}

base::Error Client::ResetPersonPassword(const base::Context& ctx, std::string_view name,
                                        std::string_view password) {
  // Name and password are both strings next to each other in the record, so swapping them would
  // still compile.
  return ErrorOf(methods::ResetLocalPersonUserPassword(
      ctx, *this,
      {ServiceContent.PrincipalManagementService, std::string(name), std::string(password)}));
}

base::Result<std::optional<types::AdminSolutionUser>> Client::FindSolutionUser(
    const base::Context& ctx, std::string_view name) {
  // Searches go to the discovery service, while the changes above go to the management service. An
  // empty optional without an error is a different outcome from a failure.
  return ReturnvalOf(methods::FindSolutionUser(
      ctx, *this, {ServiceContent.PrincipalDiscoveryService, std::string(name)}));
}

base::Result<std::optional<types::AdminPersonUser>> Client::FindPersonUser(const base::Context& ctx,
                                                                           std::string_view name) {
  // parseID gives the record a name and a domain: with the default domain, "ann" is sent as "ann"
  // in saltrim.local and "ann@corp" as "ann" in corp.
  return ReturnvalOf(methods::FindPersonUser(
      ctx, *this, {ServiceContent.PrincipalDiscoveryService, parseID(name)}));
}

base::Result<std::optional<types::AdminUser>> Client::FindUser(const base::Context& ctx,
                                                               std::string_view name) {
  return ReturnvalOf(
      methods::FindUser(ctx, *this, {ServiceContent.PrincipalDiscoveryService, parseID(name)}));
}

base::Result<std::optional<types::AdminGroup>> Client::FindGroup(const base::Context& ctx,
                                                                 std::string_view name) {
  return ReturnvalOf(
      methods::FindGroup(ctx, *this, {ServiceContent.PrincipalDiscoveryService, parseID(name)}));
}

base::Result<std::vector<types::AdminSolutionUser>> Client::FindSolutionUsers(
    const base::Context& ctx, std::string_view search) {
  // The search text stands alone here, without the domain that the person and group searches send
  // with it. Limit is read at the time of the call, 100 unless changed.
  return ReturnvalOf(methods::FindSolutionUsers(
      ctx, *this, {ServiceContent.PrincipalDiscoveryService, std::string(search), Limit}));
}

base::Result<std::vector<types::AdminPersonUser>> Client::FindPersonUsers(const base::Context& ctx,
                                                                          std::string_view search) {
  // The inner braces build the search criteria from the text and the client's own domain. The text
  // is not passed through parseID, so an "@" in it does not select another domain.
  return ReturnvalOf(methods::FindPersonUsers(
      ctx, *this,
      {ServiceContent.PrincipalDiscoveryService, {std::string(search), Domain}, Limit}));
}

base::Result<std::vector<types::AdminGroup>> Client::FindGroups(const base::Context& ctx,
                                                                std::string_view search) {
  return ReturnvalOf(methods::FindGroups(
      ctx, *this,
      {ServiceContent.PrincipalDiscoveryService, {std::string(search), Domain}, Limit}));
}

base::Result<std::vector<types::PrincipalId>> Client::FindParentGroups(
    const base::Context& ctx, const types::PrincipalId& id,
    const std::vector<types::PrincipalId>& groups) {
  if (!groups.empty()) return {{}, {}};
  // Addressed to the group-check service, whose reference comes from the second content NewClient
  // reads, not from ServiceContent.
  return ReturnvalOf(methods::FindAllParentGroups(ctx, *this, {GroupCheck.GroupCheckService, id}));
}

base::Error Client::Login(const base::Context& ctx) {
  // The record holds just the session manager's reference. The context is handed on to RoundTrip,
  // which is how a signer placed in its header reaches the SOAP client.
  return ErrorOf(methods::Login(ctx, *this, {ServiceContent.SessionManager}));
}

base::Error Client::Logout(const base::Context& ctx) {
  return ErrorOf(methods::Logout(ctx, *this, {ServiceContent.SessionManager}));
}

base::Result<bool> Client::SetRole(const base::Context& ctx, const types::PrincipalId& id,
                                   std::string_view role) {
  // The bool is the server's Returnval. A failed call also yields false, so callers must look at
  // the error before reading it as a refusal; the two WS-Trust operations behave alike.
  return ReturnvalOf(
      methods::SetRole(ctx, *this, {ServiceContent.RoleManagementService, id, std::string(role)}));
}

base::Result<bool> Client::GrantWSTrustRole(const base::Context& ctx, const types::PrincipalId& id,
                                            std::string_view role) {
  return ReturnvalOf(methods::GrantWSTrustRole(
      ctx, *this, {ServiceContent.RoleManagementService, id, std::string(role)}));
}

base::Result<bool> Client::RevokeWSTrustRole(const base::Context& ctx, const types::PrincipalId& id,
                                             std::string_view role) {
  return ReturnvalOf(methods::RevokeWSTrustRole(
      ctx, *this, {ServiceContent.RoleManagementService, id, std::string(role)}));
}

types::PrincipalId Client::parseID(std::string_view name) const {
  // With "ann@corp@x" the name is "ann" and the domain "corp@x". A trailing "@", as in "ann@",
  // gives an empty domain and not the client's, because the default applies only when no "@" is
  // present.
  std::size_t at = name.find('@');
  if (at == std::string_view::npos) return {std::string(name), Domain};
  return {std::string(name.substr(0, at)), std::string(name.substr(at + 1))};
}

base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c,
                                                const Options& options) {
  // Checked in this order so that a null c is not dereferenced, and before the lookup, which would
  // otherwise start with an unusable client.
  if (c == nullptr || c->SoapClient == nullptr) {
    return {nullptr, base::Error::New("ssoadmin: the management API client has no SOAP client")};
  }
  // Both the service type and the endpoint type are set, so the lookup is narrowed to the
  // administration endpoint of the identity service.
  auto filter = std::make_shared<lookup::types::LookupServiceRegistrationFilter>();
  filter->ServiceType = std::make_shared<lookup::types::LookupServiceRegistrationServiceType>(
      lookup::types::LookupServiceRegistrationServiceType{std::string(kServiceProduct),
                                                          std::string(kServiceType)});
  filter->EndpointType = std::make_shared<lookup::types::LookupServiceRegistrationEndpointType>(
      lookup::types::LookupServiceRegistrationEndpointType{std::string(kEndpointProtocol),
                                                           std::string(kEndpointType)});
  // kDefaultPath is what comes back when the lookup finds nothing, so a failed lookup does not end
  // NewClient here; the comparison further down recognises that case.
  const std::string address = lookup::EndpointURL(ctx, c, std::string(kDefaultPath), filter);
  auto [soap_client, err] = c->SoapClient->NewServiceClient(address, kNamespace);
  if (err) return {nullptr, err};
  // Set before the first request below, so that both content reads already carry this version.
  soap_client->Version = std::string(kVersion);

  auto client = std::make_shared<Client>();
  client->SoapClient = std::move(soap_client);
  client->Domain = options.SystemDomain;
  if (address != kDefaultPath) client->Domain = base::gofmt::path::Base(address);

  // The first request through the new client. It is addressed to the fixed ServiceInstance
  // reference, since the references in ServiceContent are still empty until this answer is stored.
  auto [content, content_err] =
      ReturnvalOf(methods::SsoAdminServiceInstance(ctx, *client, {ServiceInstance}));
  if (content_err) return {nullptr, content_err};
  client->ServiceContent = std::move(content);
  // The group-check content has its own fixed reference and its own stub. If this read fails, the
  // half-filled client is dropped and the caller gets null with the error.
  auto [group_check, group_check_err] =
      ReturnvalOf(methods::SsoGroupcheckServiceInstance(ctx, *client, {GroupcheckServiceInstance}));
  if (group_check_err) return {nullptr, group_check_err};
  client->GroupCheck = std::move(group_check);
  return {std::move(client), {}};
}

}  // namespace peldor::torvane::ssoadmin
