// The permission validator against the stand-in management server's privilege service: how the
// privileges of a call become requests, where it stops, and the client it asks through.
#include "auth/dwix/permission_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/dwix/logger.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "plogger/log_capture.h"
#include "sltservices/authorizer.h"
#include "sltservices/client.h"
#include "sltservices/errors.h"
#include "sltservices/test_support.h"
#include "ssolib/ssolib.h"
#include "testing/cert_store_tool.h"
#include "testing/mgmt_server.h"
#include "testing/sso_admin_service.h"
#include "testing/sts_service.h"
#include "testing/tls_ca.h"

namespace peldor::auth::dwix {
namespace {

using dwixruntime::security::PrivilegeMap;
using dwixruntime::security::ResourceIdentifier;
using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::SoapRequest;

// Compared as text with the written JSON, so member order and spacing matter here.
constexpr std::string_view kGlobal = R"({"type":"PermissionFolder","id":"global-permission"})";

class PermissionValidatorTest : public ::testing::Test {
 protected:
  // The same account that NewValidator passes on, so the client's login succeeds.
  PermissionValidatorTest() { server_.Rest().SetAccount("svc", "pw"); }

  std::shared_ptr<dwixruntime::security::PermissionValidator> NewValidator() {
    return NewPermissionValidator(base::Context::Background(),
                                  sltservices::SltSa{"127.0.0.1", server_.Port(), "svc", "pw"});
  }
  std::vector<SoapRequest> Checks() { return server_.Rest().Requests(sltservices::kPrivilegePath); }
  // A member of a privilege request's body, as JSON text.
  static std::string BodyMember(const SoapRequest& check, std::string_view path) {
    auto [body, err] = base::json::Parse(check.body);
    EXPECT_FALSE(err) << err.Text();
    const base::json::Value* v = &body;
    size_t start = 0;
    // Follows one dot-separated name per turn. For "query_spec.user_name" (20 characters) the
    // first dot is at 10, so `start` becomes 11; the second search finds no dot, `start` becomes
    // 21 and the loop ends. A name that is not found makes `v` null and ends it early.
    while (v != nullptr && start <= path.size()) {
      size_t dot = path.find('.', start);
      if (dot == std::string_view::npos) dot = path.size();
      v = v->Find(path.substr(start, dot - start));
      start = dot + 1;
    }
    // A missing member gives empty text, which differs from a JSON empty string, since that is
    // written with its two quotes.
    return v == nullptr ? "" : base::json::Write(*v);
  }

  testing::MgmtServer server_;
};

// The user has no grants here, so the permission can only come from the map being empty.
TEST_F(PermissionValidatorTest, EmptyPrivilegesAllowWithoutAsking) {
  auto [allowed, err] = NewValidator()->Validate("u", {}, {});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(Checks().empty());
}

TEST_F(PermissionValidatorTest, EachPrivilegeIsAskedOnTheResourcesThatNeedIt) {
  // Both grants are needed: without the one for P.A the validation would stop before P.B is asked.
  server_.Rest().Grant("u", "P.A");
  server_.Rest().Grant("u", "P.B");
  // P.A is needed by an untyped and a typed resource, P.B by two untyped ones, which covers both
  // merging under one privilege and the fallback to the global permission. The expected lists
  // below follow the map's iteration order, not this listing: vm-1 comes ahead of svc.op.
  const PrivilegeMap privileges = {
      {ResourceIdentifier(true, "svc.op", ""), {"P.A", "P.B"}},
      {ResourceIdentifier(false, "svc", ""), {"P.B"}},
      {ResourceIdentifier(false, "vm-1", "VirtualMachine"), {"P.A"}},
  };
  plogger::LogCapture log(Loggers());
  auto [allowed, err] = NewValidator()->Validate("u", {"g1", "g2"}, privileges);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(allowed);
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Validating permissions"), HasSubstr(R"("operation_id": "svc.op")")));

  // Keyed by the privilege list sent, so the comparison does not depend on the order of the
  // requests.
  std::map<std::string, std::string> resourcesAsked;
  for (const SoapRequest& check : Checks()) {
    EXPECT_EQ(BodyMember(check, "query_spec.user_name"), R"("u")");
    EXPECT_EQ(BodyMember(check, "query_spec.group_name"), R"(["g1","g2"])");
    resourcesAsked[BodyMember(check, "privilege_ids")] =
        BodyMember(check, "query_spec.resource_id");
  }
  // Resources without a type are the global permission; one resource asked twice stays twice.
  EXPECT_EQ(
      resourcesAsked,
      (std::map<std::string, std::string>{
          {R"(["P.A"])", R"([{"type":"VirtualMachine","id":"vm-1"},)" + std::string(kGlobal) + "]"},
          {R"(["P.B"])", "[" + std::string(kGlobal) + "," + std::string(kGlobal) + "]"},
      }));
}

TEST_F(PermissionValidatorTest, TheFirstRefusalEndsTheValidation) {
  // Only the second privilege in name order is granted. P.A is asked first and refused, so exactly
  // one request shows that P.B was never reached.
  server_.Rest().Grant("u", "P.B");
  const PrivilegeMap privileges = {
      {ResourceIdentifier(true, "svc.op", ""), {"P.A", "P.B"}},
  };
  plogger::LogCapture log(Loggers());
  auto [allowed, err] = NewValidator()->Validate("u", {}, privileges);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(allowed);
  ASSERT_EQ(Checks().size(), 1u);
  EXPECT_EQ(BodyMember(Checks()[0], "privilege_ids"), R"(["P.A"])");
  // A caller without groups is sent as an empty list; the member is not left out.
  EXPECT_EQ(BodyMember(Checks()[0], "query_spec.group_name"), "[]");
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Permission validation unsuccessful"),
                    HasSubstr(R"("operation_id": "svc.op")"), HasSubstr(R"("priv": "P.A")")));
}

TEST_F(PermissionValidatorTest, AnAuthorisationServiceFailureIsReturnedAsItCame) {
  // The privilege service now answers with status 500, which must surface as an error and not as a
  // plain refusal.
  server_.Rest().Inject(std::string(sltservices::kPrivilegePath), {500, {}, "broken"});
  const PrivilegeMap privileges = {{ResourceIdentifier(true, "svc.op", ""), {"P.A", "P.B"}}};
  auto [allowed, err] = NewValidator()->Validate("u", {}, privileges);
  ASSERT_TRUE(err);
  EXPECT_FALSE(allowed);
  // Counted before the direct call below, which sends its own request to the same path. One
  // request for two privileges shows that the first error ends the loop.
  EXPECT_EQ(Checks().size(), 1u);

  // Asks the same service without the validator in between. Equal error texts then show that
  // Validate adds nothing of its own, and the differing client name shows that the name is not
  // part of the text.
  sltservices::SltsaAuthorizer direct(
      sltservices::NewBasicAuthClient("direct", "127.0.0.1", server_.Port(),
                                      [](const base::Context&) {
                                        return sltservices::Credentials{"svc", "pw"};
                                      }),
      "direct");
  auto [none, directErr] =
      direct.CheckPrivilege(base::Context::Background(), "u", std::vector<std::string>{},
                            {sltservices::GlobalPermission()}, {"P.A"});
  EXPECT_EQ(err.Text(), directErr.Text());
  ASSERT_NE(err.As<sltservices::ErrHTTPFailure>(), nullptr);
  EXPECT_EQ(err.As<sltservices::ErrHTTPFailure>()->Code, 500);
}

TEST_F(PermissionValidatorTest, AsksThroughItsOwnBasicSessionAndShowsItsGauges) {
  server_.Rest().Grant("u", "P.A");
  auto validator = NewValidator();
  const PrivilegeMap privileges = {{ResourceIdentifier(true, "svc.op", ""), {"P.A"}}};
  // Two validations on one validator, so that the checks below can tell a kept session from a
  // fresh login per call.
  ASSERT_TRUE(validator->Validate("u", {}, privileges).value);
  ASSERT_TRUE(validator->Validate("u", {}, privileges).value);

  const auto logins = server_.Rest().Requests("/rest/com/tuvora/kivra/session");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].header.Get("Authorization"), "Basic c3ZjOnB3");  // svc:pw
  ASSERT_EQ(Checks().size(), 2u);
  // The session id must be one the server knows, and both checks must carry it, which matches the
  // single login seen above.
  const std::string session = Checks()[0].header.Get("tuvora-api-session-id");
  EXPECT_TRUE(server_.Rest().Sessions().contains(session));
  EXPECT_EQ(Checks()[1].header.Get("tuvora-api-session-id"), session);

  // Only the presence of the metrics is tested, not their values. The first two take their prefix
  // from the authorizer's name "dwix", the third from the client's name "dwix.authz".
  EXPECT_NE(sltservices::MetricText("dwix.sltservices.authz-request-failed"), "");
  EXPECT_NE(sltservices::MetricText("dwix.sltservices.privilege-check-failed"), "");
  EXPECT_NE(sltservices::MetricText("dwix.authz.sltservices.renew-session-successful"), "");
}

TEST_F(PermissionValidatorTest, WithoutAUserNameItLogsInWithTheServicesHolderOfKeyToken) {
  testing::SsoAdminService sso(server_);
  testing::StsService sts(server_);
  testing::TestCa ca;
  // One certificate serves both sides: the tool offers it with its key to ssolib, and the server
  // is told to take it as the solution user.
  const testing::IssuedCert leaf = ca.Issue({.common_name = "harnel-extension", .rsa = true});
  testing::CertStoreTool tool(leaf.cert_pem, leaf.key_pem);
  ssolib::Settings settings;
  settings.CertStoreTool = tool.Path();
  ASSERT_FALSE(ssolib::Init({"127.0.0.1", server_.Port(), "", ""}, settings).err);
  server_.Rest().SetSolutionUser(leaf.cert_pem);
  server_.Rest().Grant("u", "P.A");

  // The empty user name is what selects the SAML login; no basic credentials are supplied.
  auto validator =
      NewPermissionValidator(base::Context::Background(), {"127.0.0.1", server_.Port(), "", ""});
  auto [allowed, err] =
      validator->Validate("u", {}, {{ResourceIdentifier(true, "svc.op", ""), {"P.A"}}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(allowed);
  // One token reached the server and it is the assertion the token service issued last, so the
  // login really went through ssolib.
  ASSERT_EQ(server_.Rest().Tokens().size(), 1u);
  EXPECT_EQ(server_.Rest().Tokens()[0], sts.LastAssertion());
}

}  // namespace
}  // namespace peldor::auth::dwix
