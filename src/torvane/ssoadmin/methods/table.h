// The methods of the single-sign-on administration service, as rows X(Method, "element"): the
// method's name (which names its request record types::Method, its response record
// types::MethodResponse, its body record MethodBody and its stub) and the XML element of its
// request in "urn:sso" (the response's is that element followed by "Response"). The login is
// listed apart: its body record is not the generic one (body.h).
#pragma once

#define PELDOR_SSOADMIN_GENERIC_METHODS(X)                            \
  X(AddGroupsToLocalGroup, "AddGroupsToLocalGroup")                   \
  X(AddUsersToLocalGroup, "AddUsersToLocalGroup")                     \
  X(CreateLocalGroup, "CreateLocalGroup")                             \
  X(CreateLocalPersonUser, "CreateLocalPersonUser")                   \
  X(CreateLocalSolutionUser, "CreateLocalSolutionUser")               \
  X(DeleteLocalPrincipal, "DeleteLocalPrincipal")                     \
  X(FindAllParentGroups, "FindAllParentGroups")                       \
  X(FindGroup, "FindGroup")                                           \
  X(FindGroups, "FindGroups")                                         \
  X(FindPersonUser, "FindPersonUser")                                 \
  X(FindPersonUsers, "FindPersonUsers")                               \
  X(FindSolutionUser, "FindSolutionUser")                             \
  X(FindSolutionUsers, "FindSolutionUsers")                           \
  X(FindUser, "FindUser")                                             \
  X(GetSystemDomainName, "GetSystemDomainName")                       \
  X(GrantWSTrustRole, "GrantWSTrustRole")                             \
  X(Logout, "Logout")                                                 \
  X(RemovePrincipalsFromLocalGroup, "RemovePrincipalsFromLocalGroup") \
  X(ResetLocalPersonUserPassword, "ResetLocalPersonUserPassword")     \
  X(RevokeWSTrustRole, "RevokeWSTrustRole")                           \
  X(SetRole, "SetRole")                                               \
  X(SsoAdminServiceInstance, "SsoAdminServiceInstance")               \
  X(SsoGroupcheckServiceInstance, "SsoGroupcheckServiceInstance")     \
  X(UpdateLocalGroupDetails, "UpdateLocalGroupDetails")               \
  X(UpdateLocalPersonUserDetails, "UpdateLocalPersonUserDetails")     \
  X(UpdateLocalSolutionUserDetails, "UpdateLocalSolutionUserDetails")

#define PELDOR_SSOADMIN_METHODS(X)   \
  PELDOR_SSOADMIN_GENERIC_METHODS(X) \
  X(Login, "Login")
