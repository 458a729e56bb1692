// The request and response records of the administration service's methods: a request names
// its target object in This (the element "_this") and carries the method's arguments in the
// service's order; a response holds the result in Returnval (the element "returnval"), or
// nothing. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/ssoadmin/types/types.h"

namespace peldor::torvane::ssoadmin::types {

// The ids of the groups to add come before the name of the group that receives them. The ids carry
// a domain, while the receiving group is given by a plain name.
struct AddGroupsToLocalGroup {
  ManagedObjectReference This;
  std::vector<PrincipalId> GroupIds;
  std::string GroupName;
};
// The entries follow the order in which the elements are written, so they must not be rearranged.
// The tag gives the element name, which differs from the member's in its first letter.
PELDOR_RECORD(AddGroupsToLocalGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(GroupIds, R"(xml:"groupIds")"),
              PELDOR_FIELD(GroupName, R"(xml:"groupName")"))

struct AddGroupsToLocalGroupResponse {
  // With omitempty an empty list writes no element, and an answer without returnval leaves the
  // list empty, so the two cases look the same to a caller.
  std::vector<Flag> Returnval;
};
PELDOR_RECORD(AddGroupsToLocalGroupResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct AddUsersToLocalGroup {
  ManagedObjectReference This;
  // The element is userIds here and groupIds in the request for groups. Apart from that and the
  // request's own name, the two records have the same shape.
  std::vector<PrincipalId> UserIds;
  std::string GroupName;
};
PELDOR_RECORD(AddUsersToLocalGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserIds, R"(xml:"userIds")"),
              PELDOR_FIELD(GroupName, R"(xml:"groupName")"))

struct AddUsersToLocalGroupResponse {
  std::vector<Flag> Returnval;
};
PELDOR_RECORD(AddUsersToLocalGroupResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct CreateLocalGroup {
  ManagedObjectReference This;
  std::string GroupName;
  // Sent even when the caller gives no details: the client test creates a group with an empty
  // value.
  AdminGroupDetails GroupDetails;
};
PELDOR_RECORD(CreateLocalGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(GroupName, R"(xml:"groupName")"),
              PELDOR_FIELD(GroupDetails, R"(xml:"groupDetails")"))

struct CreateLocalGroupResponse {};
// A record without fields, for an answer that carries no value. Success shows only in the absence
// of an error.
PELDOR_RECORD(CreateLocalGroupResponse, "types")

struct CreateLocalPersonUser {
  ManagedObjectReference This;
  std::string UserName;
  // Details come between the name and the password, as in
  // <userName>q</userName><userDetails>...</userDetails><password>secret</password>.
  AdminPersonDetails UserDetails;
  std::string Password;
};
PELDOR_RECORD(CreateLocalPersonUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(UserDetails, R"(xml:"userDetails")"),
              PELDOR_FIELD(Password, R"(xml:"password")"))

struct CreateLocalPersonUserResponse {};
PELDOR_RECORD(CreateLocalPersonUserResponse, "types")

struct CreateLocalSolutionUser {
  ManagedObjectReference This;
  std::string UserName;
  // Holds the details of a solution user, among them its certificate, where a person's request has
  // personal details and a password.
  AdminSolutionDetails UserDetails;
};
PELDOR_RECORD(CreateLocalSolutionUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(UserDetails, R"(xml:"userDetails")"))

struct CreateLocalSolutionUserResponse {};
PELDOR_RECORD(CreateLocalSolutionUserResponse, "types")

struct DeleteLocalPrincipal {
  ManagedObjectReference This;
  // A plain name: the record has no field for a domain or for the kind of principal.
  std::string PrincipalName;
};
PELDOR_RECORD(DeleteLocalPrincipal, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PrincipalName, R"(xml:"principalName")"))

struct DeleteLocalPrincipalResponse {};
PELDOR_RECORD(DeleteLocalPrincipalResponse, "types")

struct FindAllParentGroups {
  ManagedObjectReference This;
  // There is no field for groups to narrow the search by. That fits the client, which sends this
  // request only when it is given no groups to check.
  PrincipalId UserId;
};
PELDOR_RECORD(FindAllParentGroups, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"))

struct FindAllParentGroupsResponse {
  // The service's order is kept, so admins@d followed by users@d arrives as two ids in that order.
  // No parents gives an empty list.
  std::vector<PrincipalId> Returnval;
};
PELDOR_RECORD(FindAllParentGroupsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindGroup {
  ManagedObjectReference This;
  // The element is groupId, not userId, though the type is the same: g@d becomes
  // <groupId><name>g</name><domain>d</domain></groupId>.
  PrincipalId GroupId;
};
PELDOR_RECORD(FindGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(GroupId, R"(xml:"groupId")"))

struct FindGroupResponse {
  // Empty when the answer has no returnval, which means that no group matched. This is how a
  // caller tells "not found" from an error.
  std::optional<AdminGroup> Returnval;
};
PELDOR_RECORD(FindGroupResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindGroups {
  ManagedObjectReference This;
  // Wraps the search string together with the domain to search, so both appear inside one criteria
  // element ahead of the limit.
  AdminPrincipalDiscoveryServiceSearchCriteria Criteria;
  // The client fills this from its own Limit, 100 by default. A record built by hand starts at 0
  // and has to set it.
  std::int32_t Limit = 0;
};
PELDOR_RECORD(FindGroups, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Criteria, R"(xml:"criteria")"), PELDOR_FIELD(Limit, R"(xml:"limit")"))

struct FindGroupsResponse {
  std::vector<AdminGroup> Returnval;
};
PELDOR_RECORD(FindGroupsResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindPersonUser {
  ManagedObjectReference This;
  // Needs a name and a domain. The client supplies its own domain when the caller gives a name
  // without '@'.
  PrincipalId UserId;
};
PELDOR_RECORD(FindPersonUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"))

struct FindPersonUserResponse {
  // An unknown person leaves this empty, and the client passes that on as a success without a
  // value.
  std::optional<AdminPersonUser> Returnval;
};
PELDOR_RECORD(FindPersonUserResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindPersonUsers {
  ManagedObjectReference This;
  // Same criteria as for groups: searching for "jo" sends that string and the client's domain.
  AdminPrincipalDiscoveryServiceSearchCriteria Criteria;
  std::int32_t Limit = 0;
};
PELDOR_RECORD(FindPersonUsers, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Criteria, R"(xml:"criteria")"), PELDOR_FIELD(Limit, R"(xml:"limit")"))

struct FindPersonUsersResponse {
  std::vector<AdminPersonUser> Returnval;
};
PELDOR_RECORD(FindPersonUsersResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindSolutionUser {
  ManagedObjectReference This;
  // A string and not a PrincipalId, so a qualified name such as x@y goes out in one piece instead
  // of being split into name and domain.
  std::string UserName;
};
PELDOR_RECORD(FindSolutionUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"))

struct FindSolutionUserResponse {
  std::optional<AdminSolutionUser> Returnval;
};
PELDOR_RECORD(FindSolutionUserResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindSolutionUsers {
  ManagedObjectReference This;
  // Stands directly in the request without a criteria element, so this search cannot be narrowed
  // to a domain. "ext" is sent as <searchString>ext</searchString><limit>100</limit>.
  std::string SearchString;
  std::int32_t Limit = 0;
};
PELDOR_RECORD(FindSolutionUsers, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SearchString, R"(xml:"searchString")"),
              PELDOR_FIELD(Limit, R"(xml:"limit")"))

struct FindSolutionUsersResponse {
  std::vector<AdminSolutionUser> Returnval;
};
PELDOR_RECORD(FindSolutionUsersResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindUser {
  ManagedObjectReference This;
  // The same id as for a person user, but the answer is the more general AdminUser.
  PrincipalId UserId;
};
PELDOR_RECORD(FindUser, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"))

struct FindUserResponse {
  // Empty when no user matched, as with the other lookups of a single principal.
  std::optional<AdminUser> Returnval;
};
PELDOR_RECORD(FindUserResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct GetSystemDomainName {
  ManagedObjectReference This;
};
PELDOR_RECORD(GetSystemDomainName, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct GetSystemDomainNameResponse {
  // The tag has no omitempty: a domain name is a plain value here, not an optional one, so a
  // missing element would read as an empty string.
  std::string Returnval;
};
PELDOR_RECORD(GetSystemDomainNameResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct GrantWSTrustRole {
  ManagedObjectReference This;
  PrincipalId UserId;
  // Free text that is not checked on this side. The client test uses "ActAsUser".
  std::string Role;
};
PELDOR_RECORD(GrantWSTrustRole, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"), PELDOR_FIELD(Role, R"(xml:"role")"))

struct GrantWSTrustRoleResponse {
  // Starts as false, so an answer without the element reads as not granted.
  bool Returnval = false;
};
PELDOR_RECORD(GrantWSTrustRoleResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct Login {
  ManagedObjectReference This;
};
PELDOR_RECORD(Login, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct LoginResponse {};
PELDOR_RECORD(LoginResponse, "types")

struct Logout {
  // Names the session manager and no session, so which session ends has to follow from the
  // exchange itself.
  ManagedObjectReference This;
};
PELDOR_RECORD(Logout, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct LogoutResponse {};
PELDOR_RECORD(LogoutResponse, "types")

struct RemovePrincipalsFromLocalGroup {
  ManagedObjectReference This;
  // The element is spelled principalsIds, with an s in the middle, and has to stay so to match the
  // service. The client's RemoveUsersFromGroup uses this request, which is why the name differs
  // from the userIds used for adding.
  std::vector<PrincipalId> PrincipalsIds;
  std::string GroupName;
};
PELDOR_RECORD(RemovePrincipalsFromLocalGroup, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(PrincipalsIds, R"(xml:"principalsIds")"),
              PELDOR_FIELD(GroupName, R"(xml:"groupName")"))

struct RemovePrincipalsFromLocalGroupResponse {
  std::vector<Flag> Returnval;
};
PELDOR_RECORD(RemovePrincipalsFromLocalGroupResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct ResetLocalPersonUserPassword {
  ManagedObjectReference This;
  std::string UserName;
  // Only the new password is sent; the record has no field for the old one.
  std::string NewPassword;
};
PELDOR_RECORD(ResetLocalPersonUserPassword, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(NewPassword, R"(xml:"newPassword")"))

struct ResetLocalPersonUserPasswordResponse {};
PELDOR_RECORD(ResetLocalPersonUserPasswordResponse, "types")

struct RevokeWSTrustRole {
  ManagedObjectReference This;
  PrincipalId UserId;
  // Takes the same role text as GrantWSTrustRole, so a grant is undone by sending the same id and
  // role.
  std::string Role;
};
PELDOR_RECORD(RevokeWSTrustRole, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"), PELDOR_FIELD(Role, R"(xml:"role")"))

struct RevokeWSTrustRoleResponse {
  bool Returnval = false;
};
PELDOR_RECORD(RevokeWSTrustRoleResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct SetRole {
  ManagedObjectReference This;
  PrincipalId UserId;
  // Set through its own method, apart from the WS-Trust roles. The client test passes
  // "Administrator" here.
  std::string Role;
};
PELDOR_RECORD(SetRole, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserId, R"(xml:"userId")"), PELDOR_FIELD(Role, R"(xml:"role")"))

struct SetRoleResponse {
  bool Returnval = false;
};
PELDOR_RECORD(SetRoleResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct SsoAdminServiceInstance {
  // One of the two requests made before the service's references are known, so its target is a
  // fixed reference and not one taken from an earlier answer.
  ManagedObjectReference This;
};
PELDOR_RECORD(SsoAdminServiceInstance, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct SsoAdminServiceInstanceResponse {
  // Holds the references that later requests put into their own This, such as the session manager
  // for Login.
  AdminServiceContent Returnval;
};
PELDOR_RECORD(SsoAdminServiceInstanceResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct SsoGroupcheckServiceInstance {
  // The second fixed reference: its type is SsoGroupcheckServiceInstance but its value is
  // ServiceInstance.
  ManagedObjectReference This;
};
PELDOR_RECORD(SsoGroupcheckServiceInstance, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct SsoGroupcheckServiceInstanceResponse {
  // Supplies the group check service. If this exchange fails, NewClient gives no client, even when
  // the first one went well.
  GroupcheckServiceContent Returnval;
};
PELDOR_RECORD(SsoGroupcheckServiceInstanceResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct UpdateLocalGroupDetails {
  ManagedObjectReference This;
  // Selects the group to change. There is no second name field, so this request cannot rename a
  // group.
  std::string GroupName;
  AdminGroupDetails GroupDetails;
};
PELDOR_RECORD(UpdateLocalGroupDetails, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(GroupName, R"(xml:"groupName")"),
              PELDOR_FIELD(GroupDetails, R"(xml:"groupDetails")"))

struct UpdateLocalGroupDetailsResponse {};
PELDOR_RECORD(UpdateLocalGroupDetailsResponse, "types")

struct UpdateLocalPersonUserDetails {
  ManagedObjectReference This;
  std::string UserName;
  // The same details type as on creation but no password, which is changed through
  // ResetLocalPersonUserPassword.
  AdminPersonDetails UserDetails;
};
PELDOR_RECORD(UpdateLocalPersonUserDetails, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(UserDetails, R"(xml:"userDetails")"))

struct UpdateLocalPersonUserDetailsResponse {};
PELDOR_RECORD(UpdateLocalPersonUserDetailsResponse, "types")

struct UpdateLocalSolutionUserDetails {
  ManagedObjectReference This;
  std::string UserName;
  // The same details type as on creation, so a changed certificate is sent through this field.
  AdminSolutionDetails UserDetails;
};
PELDOR_RECORD(UpdateLocalSolutionUserDetails, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(UserDetails, R"(xml:"userDetails")"))

struct UpdateLocalSolutionUserDetailsResponse {};
// Without fields, like the answers to the other updates: the caller learns the outcome from the
// error alone.
PELDOR_RECORD(UpdateLocalSolutionUserDetailsResponse, "types")

}  // namespace peldor::torvane::ssoadmin::types
