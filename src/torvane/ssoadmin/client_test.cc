// The administration client against the stand-in administration service of the stand-in
// management server: finding the endpoint and the domain, the requests each operation sends,
// faults, and the login body a holder-of-key signer signs.
#include "torvane/ssoadmin/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/crypto/x509.h"
#include "testing/background.h"
#include "testing/lookup_service.h"
#include "testing/mgmt_server.h"
#include "testing/sso_admin_service.h"
#include "testing/tls_ca.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/ssoadmin/methods/body.h"
#include "torvane/ssoadmin/types/register.h"
#include "torvane/sts/signer.h"

namespace peldor::torvane::ssoadmin {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using peldor::testing::kCtx;

// GoogleTest builds a new fixture for each test, so the test server, its principals, injected
// faults and recorded requests start afresh. A test usually calls Admin() for a client, makes
// calls on it and then reads back what the administration service recorded.
class SsoAdminClientTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here keeps the test body from running, so the tests can use dal_ without
  // checking it for null.
  void SetUp() override {
    // Registration comes before a client is built, so the exchanges of the tests run with the
    // ssoadmin types registered.
    types::RegisterTypes();
    auto soap_client = dal25::soap::NewClient(boost::urls::url(server_.Url()), false);
    ASSERT_FALSE(soap_client->SetRootCAs(server_.CaFile()));
    auto [client, err] = dal25::NewClient(kCtx, soap_client);
    ASSERT_FALSE(err) << err.Text();
    dal_ = client;
  }

  // A client whose endpoint the lookup service registers as `path` on the stand-in (none
  // registered when empty).
  std::shared_ptr<Client> Admin(std::string path = "") {
    // The endpoint has to be registered before NewClient runs, because the client looks it up
    // while it is being built.
    if (!path.empty()) Register(server_.Url(path), path);
    Options options;
    // This domain applies when the endpoint does not name one. A registered path such as
    // /sso-adminserver/sdk/example.test/ takes precedence over it.
    options.SystemDomain = "well.known";
    auto [client, err] = NewClient(kCtx, dal_, options);
    // ASSERT_FALSE cannot be used in a function that returns a value, so a failure is recorded
    // here and the null client is returned. That is why the tests check admin against nullptr
    // before using it.
    EXPECT_FALSE(err) << err.Text();
    return client;
  }

  // Registers the administration endpoint at `url` and serves `path` there.
  void Register(std::string url, std::string path) {
    // The url and the path are separate arguments so that a test can register a url that does not
    // match what is served, even one that does not parse.
    sso_.Mount(server_, std::move(path));
    testing::LookupEndpoint endpoint;
    endpoint.url = std::move(url);
    endpoint.protocol = "selka";
    endpoint.type = "com.tuvora.kivra.cs.identity.admin";
    testing::LookupRegistration registration;
    registration.endpoints.push_back(std::move(endpoint));
    lookup_.SetRegistrations({std::move(registration)});
  }

  // Returns a copy of the requests recorded so far, in the order they came in. Requests sent later
  // do not show up in a copy taken earlier.
  std::vector<testing::SoapRequest> AdminRequests() const { return sso_.Requests(); }

  // Needs at least one recorded request, as back() on an empty vector is undefined. A successful
  // Admin() has already sent two. The result is the whole HTTP body, SOAP envelope included.
  std::string LastBody() const { return AdminRequests().back().body; }

  // Must stay the first member: sso_ and lookup_ are constructed from it, and since members are
  // destroyed in reverse order it also outlives them.
  testing::MgmtServer server_;
  testing::SsoAdminService sso_{server_};
  testing::LookupService lookup_{server_};
  std::shared_ptr<dal25::Client> dal_;
};

// With no lookup entry, the endpoint is the default path on the same server, and the domain is the
// one given in Options.
TEST_F(SsoAdminClientTest, WithoutRegistrationUsesDefaultPathAndWellKnownDomain) {
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->Domain, "well.known");
  // The default limit, which turns up as <limit>100</limit> in the searches that the next tests
  // check.
  EXPECT_EQ(admin->Limit, 100);
  EXPECT_EQ(std::string(admin->SoapClient->URL().buffer()), server_.Url("/sso-adminserver/sdk"));
  // These references come from the answers to the two requests made while the client is built.
  // Later operations use them as their targets.
  EXPECT_EQ(admin->ServiceContent.DomainManagementService,
            (types::ManagedObjectReference{"SsoAdminDomainManagementService",
                                           "domainManagementService"}));
  EXPECT_EQ(admin->ServiceContent.SessionManager.Value, "ssoSessionManager");
  EXPECT_EQ(admin->GroupCheck.GroupCheckService.Value, "groupCheckService");

  std::vector<testing::SoapRequest> sent = AdminRequests();
  // Building the client costs exactly two requests, in this order. Tests that count requests have
  // to take their starting count after Admin().
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].operation, "SsoAdminServiceInstance");
  EXPECT_THAT(sent[0].body, HasSubstr("<_this type=\"SsoAdminServiceInstance\">"
                                      "SsoAdminServiceInstance</_this>"));
  EXPECT_EQ(sent[1].operation, "SsoGroupcheckServiceInstance");
  // Here the type and the value of the reference differ, whereas the administration instance uses
  // one name for both.
  EXPECT_THAT(sent[1].body,
              HasSubstr("<_this type=\"SsoGroupcheckServiceInstance\">ServiceInstance</_this>"));
}

// The last path segment of the registered url, example.test, becomes the domain and wins over the
// well.known that Admin() sets in Options.
TEST_F(SsoAdminClientTest, RegisteredEndpointNamesTheDomain) {
  sso_.AddPrincipal({"bob", "example.test", "person"});
  std::shared_ptr<Client> admin = Admin("/sso-adminserver/sdk/example.test/");
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->Domain, "example.test");
  ASSERT_FALSE(lookup_.Requests().empty());
  // The lookup narrows by product and service type as well as by endpoint protocol and type, so
  // these four values have to agree with what Register() announces.
  EXPECT_THAT(lookup_.Requests().back().body,
              AllOf(HasSubstr("<product>com.tuvora.kivra</product><type>cs.identity</type>"),
                    HasSubstr("<protocol>selka</protocol>"
                              "<type>com.tuvora.kivra.cs.identity.admin</type>")));

  // A name without '@' is completed with the client's domain, so "bob" is sent as bob in
  // example.test and matches the principal added above.
  auto [bob, err] = admin->FindPersonUser(kCtx, "bob");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(bob.has_value());
  EXPECT_EQ(bob->Id, (types::PrincipalId{"bob", "example.test"}));
  EXPECT_EQ(bob->Details.FirstName, "bob");
  EXPECT_THAT(LastBody(),
              HasSubstr("<userId><name>bob</name><domain>example.test</domain></userId>"));
  // The registered path is used as it stands, trailing slash included.
  EXPECT_EQ(AdminRequests().back().path, "/sso-adminserver/sdk/example.test/");

  // An unknown user is not an error: the call succeeds and the optional is empty. Callers have to
  // check both.
  auto [nobody, nobody_err] = admin->FindPersonUser(kCtx, "alice");
  EXPECT_FALSE(nobody_err);
  EXPECT_FALSE(nobody.has_value());
}

// Pins how names are split. User and group names are cut at the first '@', so "a@b@c" gives the
// name a and the domain b@c, and "plain" gets the default domain. A solution user's name is sent
// whole, so "x@y" stays one string, and the search for solution users carries no domain.
TEST_F(SsoAdminClientTest, NamesAndSearchesAsSent) {
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  struct Case {
    // Drops the result of the call and keeps its error, so that calls with different result types
    // fit into one table.
    std::function<base::Error()> call;
    std::string method;
    std::string sent;
  } cases[] = {
      {[&] { return admin->FindUser(kCtx, "a@b@c").err; }, "FindUser",
       "<userId><name>a</name><domain>b@c</domain></userId>"},
      {[&] { return admin->FindUser(kCtx, "plain").err; }, "FindUser",
       "<userId><name>plain</name><domain>well.known</domain></userId>"},
      {[&] { return admin->FindGroup(kCtx, "g@d").err; }, "FindGroup",
       "<groupId><name>g</name><domain>d</domain></groupId>"},
      {[&] { return admin->FindSolutionUser(kCtx, "x@y").err; }, "FindSolutionUser",
       "<userName>x@y</userName>"},
      {[&] { return admin->FindPersonUsers(kCtx, "jo").err; }, "FindPersonUsers",
       "<criteria><searchString>jo</searchString><domain>well.known</domain></criteria>"
       "<limit>100</limit>"},
      {[&] { return admin->FindGroups(kCtx, "adm").err; }, "FindGroups",
       "<criteria><searchString>adm</searchString><domain>well.known</domain></criteria>"
       "<limit>100</limit>"},
      {[&] { return admin->FindSolutionUsers(kCtx, "ext").err; }, "FindSolutionUsers",
       "<searchString>ext</searchString><limit>100</limit>"},
  };
  for (const Case& c : cases) {
    base::Error err = c.call();
    ASSERT_FALSE(err) << c.method << ": " << err.Text();
    EXPECT_EQ(AdminRequests().back().operation, c.method);
    // Compares a fragment, so the target reference and the envelope around it are not checked
    // here.
    EXPECT_THAT(LastBody(), HasSubstr(c.sent)) << c.method;
  }
}

// Runs the client's operations one after another and checks the method name that goes over the
// wire, which often differs from the client's own: DeletePrincipal, for example, is sent as
// DeleteLocalPrincipal.
TEST_F(SsoAdminClientTest, EveryOperationReachesItsTargetWithTheServiceAction) {
  sso_.AddPrincipal({"ext", "well.known", "solution"});
  sso_.AddPrincipal({"svc", "well.known", "solution"});
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  const types::PrincipalId id{"u", "d"};
  const std::vector<types::PrincipalId> ids = {id, {"v", "d"}};
  types::AdminPersonDetails person;
  // Only the first name is set. The body checked at the end of the test shows that the unset
  // details are left out of the request.
  person.FirstName = "Una";
  types::AdminSolutionDetails solution;
  solution.Certificate = "MIIB";

  struct Case {
    std::function<base::Error()> call;
    std::string method;
  } cases[] = {
      {[&] { return admin->CreateSolutionUser(kCtx, "s", solution); }, "CreateLocalSolutionUser"},
      {[&] { return admin->UpdateSolutionUser(kCtx, "s", solution); },
       "UpdateLocalSolutionUserDetails"},
      {[&] { return admin->DeletePrincipal(kCtx, "s"); }, "DeleteLocalPrincipal"},
      {[&] { return admin->AddUsersToGroup(kCtx, "g", ids); }, "AddUsersToLocalGroup"},
      {[&] { return admin->RemoveUsersFromGroup(kCtx, "g", ids); },
       "RemovePrincipalsFromLocalGroup"},
      {[&] { return admin->AddGroupsToGroup(kCtx, "g", ids); }, "AddGroupsToLocalGroup"},
      {[&] { return admin->CreateGroup(kCtx, "g", {}); }, "CreateLocalGroup"},
      {[&] { return admin->UpdateGroup(kCtx, "g", {"desc"}); }, "UpdateLocalGroupDetails"},
      {[&] { return admin->CreatePersonUser(kCtx, "p", person, "pw"); }, "CreateLocalPersonUser"},
      {[&] { return admin->UpdatePersonUser(kCtx, "p", person); }, "UpdateLocalPersonUserDetails"},
      {[&] { return admin->ResetPersonPassword(kCtx, "p", "pw2"); },
       "ResetLocalPersonUserPassword"},
      {[&] { return admin->FindSolutionUser(kCtx, "ext").err; }, "FindSolutionUser"},
      {[&] { return admin->FindPersonUser(kCtx, "p").err; }, "FindPersonUser"},
      {[&] { return admin->FindUser(kCtx, "p").err; }, "FindUser"},
      {[&] { return admin->FindGroup(kCtx, "g").err; }, "FindGroup"},
      {[&] { return admin->FindSolutionUsers(kCtx, "e").err; }, "FindSolutionUsers"},
      {[&] { return admin->FindPersonUsers(kCtx, "e").err; }, "FindPersonUsers"},
      {[&] { return admin->FindGroups(kCtx, "e").err; }, "FindGroups"},
      {[&] { return admin->FindParentGroups(kCtx, id, {}).err; }, "FindAllParentGroups"},
      {[&] { return admin->Login(kCtx); }, "Login"},
      {[&] { return admin->Logout(kCtx); }, "Logout"},
      {[&] { return admin->SetRole(kCtx, id, "Administrator").err; }, "SetRole"},
      {[&] { return admin->GrantWSTrustRole(kCtx, id, "ActAsUser").err; }, "GrantWSTrustRole"},
      {[&] { return admin->RevokeWSTrustRole(kCtx, id, "ActAsUser").err; }, "RevokeWSTrustRole"},
  };
  for (const Case& c : cases) {
    // The stand-in answers a request aimed at the wrong object with a fault.
    base::Error err = c.call();
    // A failure does not stop the loop, so one run reports all the operations that go wrong.
    EXPECT_FALSE(err) << c.method << ": " << err.Text();
    // Reads the last request, so an operation must not send a further request after its own.
    EXPECT_EQ(AdminRequests().back().operation, c.method);
  }
  // This also covers the two requests sent while the client was built. The action is the same for
  // the whole service and does not name the operation.
  for (const testing::SoapRequest& r : AdminRequests()) {
    EXPECT_EQ(r.header.Get("SOAPAction"), "urn:sso/version2") << r.operation;
    EXPECT_EQ(r.operation_ns, "urn:sso") << r.operation;
  }

  // The qualified name is sent whole as the user name and still has to find the principal svc of
  // well.known.
  auto [found, found_err] = admin->FindSolutionUser(kCtx, "svc@well.known");
  ASSERT_FALSE(found_err);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Details.Certificate, "cert");
  // The bool is the service's own answer, apart from the error: a call can succeed and still
  // return false.
  auto [granted, granted_err] = admin->GrantWSTrustRole(kCtx, id, "ActAsUser");
  EXPECT_FALSE(granted_err);
  EXPECT_TRUE(granted);
  EXPECT_FALSE(admin->CreatePersonUser(kCtx, "q", person, "secret"));
  // The order of the elements matters: name, details and password follow the field order of the
  // CreateLocalPersonUser record.
  EXPECT_THAT(LastBody(), HasSubstr("<userName>q</userName><userDetails><firstName>Una"
                                    "</firstName></userDetails><password>secret</password>"));
}

// A non-empty list of groups to check gives an empty result without an error and without a
// request, even though admins@d is a parent here. Parents are fetched when the list is empty.
TEST_F(SsoAdminClientTest, ParentGroupsOnlyWithoutGroupsToCheck) {
  sso_.SetParentGroups({"admins@d", "users@d"});
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  // Taken after Admin(), whose two requests would otherwise spoil the comparison below.
  const std::size_t before = AdminRequests().size();

  auto [checked, checked_err] = admin->FindParentGroups(kCtx, {"u", "d"}, {{"admins", "d"}});
  EXPECT_FALSE(checked_err);
  EXPECT_TRUE(checked.empty());
  EXPECT_EQ(AdminRequests().size(), before);

  auto [all, all_err] = admin->FindParentGroups(kCtx, {"u", "d"}, {});
  ASSERT_FALSE(all_err) << all_err.Text();
  EXPECT_THAT(all,
              ElementsAre(types::PrincipalId{"admins", "d"}, types::PrincipalId{"users", "d"}));
  EXPECT_THAT(LastBody(), HasSubstr("<userId><name>u</name><domain>d</domain></userId>"));
}

// Service faults are translated into the dal25 fault types, so code that handles management faults
// can handle these the same way. A duplicate certificate, for instance, arrives as
// InvalidArgument.
TEST_F(SsoAdminClientTest, FaultsDecodeAsManagementApiFaults) {
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  struct Case {
    std::string type;
    // PartOf gives a pointer, null when the fault is not of that type, which converts to the bool
    // returned here.
    std::function<bool(const dal25::types::AnyType&)> is;
  } cases[] = {
      {"SsoFaultNotAuthenticated",
       [](const auto& f) { return dal25::types::PartOf<dal25::types::NotAuthenticated>(f); }},
      {"SsoFaultNoPermission",
       [](const auto& f) { return dal25::types::PartOf<dal25::types::NoPermission>(f); }},
      {"SsoFaultInvalidCredentials",
       [](const auto& f) { return dal25::types::PartOf<dal25::types::InvalidLogin>(f); }},
      {"SsoAdminFaultDuplicateSolutionCertificateFaultFault",
       [](const auto& f) { return dal25::types::PartOf<dal25::types::InvalidArgument>(f); }},
  };
  for (const Case& c : cases) {
    sso_.InjectFault("FindUser", c.type);
    auto [user, err] = admin->FindUser(kCtx, "bob");
    EXPECT_FALSE(user.has_value());
    const auto* fault = err.As<dal25::soap::soapFaultError>();
    ASSERT_NE(fault, nullptr) << c.type << ": " << err.Text();
    EXPECT_TRUE(c.is(fault->fault.DalFault())) << c.type;
  }
  // The table shows that a fault matches its expected type. This adds the opposite: a denied
  // permission must not also pass for a missing login.
  sso_.InjectFault("FindUser", "SsoFaultNoPermission");
  // The error is kept in a named variable because the pointer taken from it is used in the lines
  // that follow.
  const base::Error denied = admin->FindUser(kCtx, "bob").err;
  const auto* no_permission = denied.As<dal25::soap::soapFaultError>();
  ASSERT_NE(no_permission, nullptr);
  EXPECT_EQ(dal25::types::PartOf<dal25::types::NotAuthenticated>(no_permission->fault.DalFault()),
            nullptr);
}

TEST_F(SsoAdminClientTest, ServiceContentFaultGivesNoClient) {
  // The first of the two setup requests succeeds and the second fails, which must still give a
  // null client and not a half-filled one.
  sso_.InjectFault("SsoGroupcheckServiceInstance", "SsoFaultNoPermission");
  auto [client, err] = NewClient(kCtx, dal_);
  EXPECT_EQ(client, nullptr);
  EXPECT_NE(err.As<dal25::soap::soapFaultError>(), nullptr) << err.Text();

  // The bracket of the IPv6 address is not closed, so the url cannot be parsed. The error text
  // tells this failure apart from the injected fault.
  Register("https://[::1", "/unused");
  auto [none, parse_err] = NewClient(kCtx, dal_);
  EXPECT_EQ(none, nullptr);
  EXPECT_THAT(parse_err.Text(), HasSubstr("url.Parse"));
}

TEST_F(SsoAdminClientTest, LoginBodyIsSignedByItsCanonicalText) {
  std::shared_ptr<Client> admin = Admin();
  ASSERT_NE(admin, nullptr);
  methods::LoginBody body;
  // Req has to be set before C14N(), which dereferences it. The session manager reference is the
  // one the real login targets, so the two texts can be compared at the end.
  body.Req = std::make_shared<types::Login>(types::Login{admin->ServiceContent.SessionManager});
  auto [c14n, c14n_err] = body.C14N();
  ASSERT_FALSE(c14n_err);
  // There is no namespace attribute on Login. A change in this text changes what is signed.
  EXPECT_EQ(c14n, "<Login><_this type=\"SsoSessionManager\">ssoSessionManager</_this></Login>");

  testing::TestCa ca;
  testing::IssuedCert leaf = ca.Issue({.rsa = true});
  auto [pair, pair_err] = base::crypto::X509KeyPair(leaf.cert_pem, leaf.key_pem);
  ASSERT_FALSE(pair_err) << pair_err.Text();
  auto signer = std::make_shared<sts::Signer>();
  signer->Token =
      "<saml2:Assertion xmlns:saml2=\"urn:oasis:names:tc:SAML:2.0:assertion\" "
      "ID=\"_a1\"></saml2:Assertion>";
  // Moves the key pair into the signer, so pair must not be used after this.
  signer->Certificate = std::make_shared<base::crypto::KeyPair>(std::move(pair));
  signer->keyID = "_k1";
  dal25::soap::Header header;
  header.SignWith(signer);
  // The signer travels in a context derived for this call, so kCtx itself stays unsigned.
  base::Error err = admin->Login(dal25::soap::WithHeader(kCtx, header));
  ASSERT_FALSE(err) << err.Text();
  const std::string sent = LastBody();
  EXPECT_THAT(sent, HasSubstr("<ds:Signature"));
  // The body sent is the text signed.
  EXPECT_THAT(sent, HasSubstr("\">" + c14n + "</soap:Body>"));
}

}  // namespace
}  // namespace peldor::torvane::ssoadmin
