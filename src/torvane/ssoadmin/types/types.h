// The data records of the single-sign-on administration service ("urn:sso"): its two service
// contents, principal ids, search criteria, and the group, person, solution and user records with
// their details. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::ssoadmin::types {

using dal25::types::ManagedObjectReference;

// Each member is a reference that names a service object on the server, not the object itself.
// Holding this record therefore opens nothing; a caller passes a reference along with a request.
struct AdminServiceContent {
  ManagedObjectReference SessionManager;
  ManagedObjectReference ConfigurationManagementService;
  ManagedObjectReference SmtpManagementService;
  ManagedObjectReference PrincipalDiscoveryService;
  ManagedObjectReference PrincipalManagementService;
  ManagedObjectReference RoleManagementService;
  ManagedObjectReference PasswordPolicyService;
  ManagedObjectReference LockoutPolicyService;
  ManagedObjectReference DomainManagementService;
  ManagedObjectReference IdentitySourceManagementService;
  ManagedObjectReference SystemManagementService;
  ManagedObjectReference ComputerManagementService;
  ManagedObjectReference SsoHealthManagementService;
  ManagedObjectReference DeploymentInformationService;
  ManagedObjectReference ReplicationService;
};
// The struct and this list are separate: a member added above but not here is not described to the
// reflection code. XML names are case-sensitive, so SmtpManagementService must keep its lower-case
// form smtpManagementService in the tag.
PELDOR_RECORD(AdminServiceContent, "types", PELDOR_FIELD(SessionManager, R"(xml:"sessionManager")"),
              PELDOR_FIELD(ConfigurationManagementService,
                           R"(xml:"configurationManagementService")"),
              PELDOR_FIELD(SmtpManagementService, R"(xml:"smtpManagementService")"),
              PELDOR_FIELD(PrincipalDiscoveryService, R"(xml:"principalDiscoveryService")"),
              PELDOR_FIELD(PrincipalManagementService, R"(xml:"principalManagementService")"),
              PELDOR_FIELD(RoleManagementService, R"(xml:"roleManagementService")"),
              PELDOR_FIELD(PasswordPolicyService, R"(xml:"passwordPolicyService")"),
              PELDOR_FIELD(LockoutPolicyService, R"(xml:"lockoutPolicyService")"),
              PELDOR_FIELD(DomainManagementService, R"(xml:"domainManagementService")"),
              PELDOR_FIELD(IdentitySourceManagementService,
                           R"(xml:"identitySourceManagementService")"),
              PELDOR_FIELD(SystemManagementService, R"(xml:"systemManagementService")"),
              PELDOR_FIELD(ComputerManagementService, R"(xml:"computerManagementService")"),
              PELDOR_FIELD(SsoHealthManagementService, R"(xml:"ssoHealthManagementService")"),
              PELDOR_FIELD(DeploymentInformationService, R"(xml:"deploymentInformationService")"),
              PELDOR_FIELD(ReplicationService, R"(xml:"replicationService")"))

struct GroupcheckServiceContent {
  ManagedObjectReference SessionManager;
  ManagedObjectReference GroupCheckService;
};
// Shares the sessionManager element name with AdminServiceContent, but the two records are
// unrelated types and neither converts to the other.
PELDOR_RECORD(GroupcheckServiceContent, "types",
              PELDOR_FIELD(SessionManager, R"(xml:"sessionManager")"),
              PELDOR_FIELD(GroupCheckService, R"(xml:"groupCheckService")"))

struct PrincipalId {
  std::string Name;
  std::string Domain;

  friend bool operator==(const PrincipalId&, const PrincipalId&) = default;
};
// Neither tag has omitempty, unlike the descriptions further down, so an empty name or domain is
// not marked for leaving out.
PELDOR_RECORD(PrincipalId, "types", PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Domain, R"(xml:"domain")"))

struct AdminPrincipalDiscoveryServiceSearchCriteria {
  std::string SearchString;
  std::string Domain;
};
// An empty search string or domain stays part of the criteria, since neither tag has omitempty.
PELDOR_RECORD(AdminPrincipalDiscoveryServiceSearchCriteria, "types",
              PELDOR_FIELD(SearchString, R"(xml:"searchString")"),
              PELDOR_FIELD(Domain, R"(xml:"domain")"))

struct AdminGroupDetails {
  std::string Description;
};
// An empty description is marked for leaving out, so a description set to "" and one that was
// never set are the same in this record.
PELDOR_RECORD(AdminGroupDetails, "types",
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"))

struct AdminPersonDetails {
  std::string Description;
  std::string EmailAddress;
  std::string FirstName;
  std::string LastName;
};
// All four texts carry omitempty: with just FirstName set to "Ann", firstName is the one element
// left to write.
PELDOR_RECORD(AdminPersonDetails, "types",
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"),
              PELDOR_FIELD(EmailAddress, R"(xml:"emailAddress,omitempty")"),
              PELDOR_FIELD(FirstName, R"(xml:"firstName,omitempty")"),
              PELDOR_FIELD(LastName, R"(xml:"lastName,omitempty")"))

struct AdminSolutionDetails {
  std::string Description;
  // Kept as text; the record itself neither parses nor checks it.
  std::string Certificate;
};
// The certificate lacks omitempty while the description has it, so just the description may drop
// out when empty.
PELDOR_RECORD(AdminSolutionDetails, "types",
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"),
              PELDOR_FIELD(Certificate, R"(xml:"certificate")"))

struct AdminGroup {
  PrincipalId Id;
  // The optional keeps "no alias" apart from an alias whose name and domain are empty. Test it
  // before use, since dereferencing an empty optional is undefined.
  std::optional<PrincipalId> Alias;
  AdminGroupDetails Details;
};
// Details is a nested record held by value, so it exists even when its description is empty,
// whereas alias may be absent.
PELDOR_RECORD(AdminGroup, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(Alias, R"(xml:"alias,omitempty")"),
              PELDOR_FIELD(Details, R"(xml:"details")"))

struct AdminPersonUser {
  PrincipalId Id;
  std::optional<PrincipalId> Alias;
  AdminPersonDetails Details;
  // Disabled and Locked are independent, and both start false, so a record built in code describes
  // an enabled, unlocked user until told otherwise.
  bool Disabled = false;
  bool Locked = false;
};
// Neither flag has omitempty, so a false is not marked for leaving out and stays distinct from a
// missing element.
PELDOR_RECORD(AdminPersonUser, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(Alias, R"(xml:"alias,omitempty")"),
              PELDOR_FIELD(Details, R"(xml:"details")"),
              PELDOR_FIELD(Disabled, R"(xml:"disabled")"), PELDOR_FIELD(Locked, R"(xml:"locked")"))

struct AdminSolutionUser {
  PrincipalId Id;
  std::optional<PrincipalId> Alias;
  AdminSolutionDetails Details;
  // A solution user has this flag but no Locked counterpart, so code handling both kinds of user
  // cannot treat them alike.
  bool Disabled = false;
};
PELDOR_RECORD(AdminSolutionUser, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(Alias, R"(xml:"alias,omitempty")"),
              PELDOR_FIELD(Details, R"(xml:"details")"),
              PELDOR_FIELD(Disabled, R"(xml:"disabled")"))

struct AdminUser {
  PrincipalId Id;
  std::optional<PrincipalId> Alias;
  // Plain text with no enumeration behind it: a value the program does not know is kept as it
  // came, and comparisons must match it exactly.
  std::string Kind;
  std::string Description;
};
// The description sits directly in this record, not under a details element as in the person and
// solution records.
PELDOR_RECORD(AdminUser, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(Alias, R"(xml:"alias,omitempty")"), PELDOR_FIELD(Kind, R"(xml:"kind")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"))

// One "true" or "false" of a list the membership methods answer.
struct Flag {
  bool Value = false;
};
// The chardata tag binds Value to the element's own text instead of a child element, so a list
// item has the form <item>true</item>, whatever the item element is called.
PELDOR_RECORD(Flag, "types", PELDOR_FIELD(Value, R"(xml:",chardata")"))

}  // namespace peldor::torvane::ssoadmin::types
