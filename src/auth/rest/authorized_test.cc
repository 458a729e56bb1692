// The authoriser against the stand-in's privilege service: grants, refusals with their log
// line, a failing service, and the service client's login chosen by the connection record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "auth/rest/authorizer.h"
#include "auth/rest/logger.h"
#include "auth/rest/test_support.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "sltservices/authorizer.h"
#include "sltservices/errors.h"
#include "sltservices/kivra_session.h"
#include "sltservices/test_support.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "testing/tls_ca.h"

namespace peldor::auth::rest {
namespace {

using ::testing::HasSubstr;

using peldor::testing::kCtx;

// A signer source for clients that should log in with a password. ADD_FAILURE marks the test as
// failed but does not stop it, so an error is still returned to the caller.
sltservices::getSignerFuncType NoSigner() {
  return [](const base::Context&) -> base::Result<std::shared_ptr<torvane::sts::Signer>> {
    ADD_FAILURE() << "a basic client asked for a signer";
    return {nullptr, base::Error::New("no signer")};
  };
}

// Runs the authoriser against a local management server. "svc" is the account the service itself
// logs in with; the principals in the tests are the users being asked about and need no account
// here.
class AuthorizedTest : public ::testing::Test {
 protected:
  AuthorizedTest() { server_.Rest().SetAccount("svc", "svc-pw"); }

  base::Error Authorize(const AuthorizerFunc& authorizer, std::string_view method,
                        std::string_view target, const PrincipalPtr& principal) {
    return authorizer(Request{kCtx, method, target, header_}, principal);
  }

  testing::MgmtServer server_;
  base::http::Header header_;
};

TEST_F(AuthorizedTest, GrantRefusalAndFailure) {
  // Alice holds this one privilege, so the discovery route is granted while GET /stats/acq-specs,
  // which asks for Peldor.QueryAny, is refused.
  server_.Rest().Grant("alice", "System.View");
  AuthorizerFunc authorizer =
      Authorized(kCtx, {"127.0.0.1", server_.Port(), "svc", "svc-pw"}, NoSigner());
  plogger::LogCapture log(Loggers());

  EXPECT_FALSE(Authorize(authorizer, "GET", "/stats/providers", NewPrincipal("alice", {})));
  EXPECT_THAT(LogLine(log.Text(), "Authorization succeeded"), HasSubstr(R"("user": "alice")"));
  // One authorised request leads to one privilege question, and its body names the privilege of
  // the matching rule.
  auto checks = server_.Rest().Requests(sltservices::kPrivilegePath);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_THAT(checks[0].body, HasSubstr(R"("privilege_ids":["System.View"])"));

  base::Error refused =
      Authorize(authorizer, "GET", "/stats/acq-specs?x=1", NewPrincipal("alice", {}));
  EXPECT_EQ(refused.Text(), "authorization failed");
  EXPECT_EQ(base::http::StatusOf(refused), 403);
  const std::string line = LogLine(log.Text(), "Authorization failed");
  EXPECT_THAT(line, HasSubstr(R"("user": "alice")"));
  // The target is logged as sent, query included.
  EXPECT_THAT(line, HasSubstr(R"("uri": "/stats/acq-specs?x=1")"));
  EXPECT_THAT(line, ::testing::Not(HasSubstr(R"("api")")));

  // Alice still holds the privilege, so the error below stems from the 500 reply and not from a
  // denial.
  server_.Rest().Inject(std::string(sltservices::kPrivilegePath), {500, {}, "{}"});
  base::Error failed = Authorize(authorizer, "GET", "/stats/providers", NewPrincipal("alice", {}));
  EXPECT_TRUE(sltservices::IsHTTPStatus(failed, 500)) << failed.Text();
  // The failure keeps the service client's own error type. A StatusError here would mean that it
  // had been turned into a REST answer such as the 403 of a refusal.
  EXPECT_EQ(failed.As<base::http::StatusError>(), nullptr);
  // The gauge's prefix is the "rest" that Authorized gives to its authoriser.
  EXPECT_NE(sltservices::MetricText("rest.sltservices.authz-request-failed"), "");
}

TEST_F(AuthorizedTest, ServiceClientLogsInWithTheConfiguredUser) {
  server_.Rest().Grant("alice", "Peldor.QueryAny");
  AuthorizerFunc authorizer =
      Authorized(kCtx, {"127.0.0.1", server_.Port(), "svc", "svc-pw"}, NoSigner());
  EXPECT_FALSE(Authorize(authorizer, "GET", "/stats/data", NewPrincipal("alice", {})));
  auto logins = server_.Rest().Requests(sltservices::kSessionPath);
  // A single login, made with the service's account; alice appears just as the subject of the
  // privilege question.
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].header.Get("Authorization"), "Basic c3ZjOnN2Yy1wdw==");
}

TEST_F(AuthorizedTest, WithoutAUserTheServiceClientLogsInWithTheServiceToken) {
  testing::TestCa ca;
  testing::IssuedCert solutionUser = sltservices::SolutionUser(ca);
  server_.Rest().SetSolutionUser(solutionUser.cert_pem);
  server_.Rest().Grant("alice", "Peldor.QueryAny");
  int signers = 0;
  auto signer = sltservices::SignerFunc(solutionUser);
  // The empty user name is what selects the token login. The callback refers to `signers` and
  // `signer`, which are declared before the authoriser and so outlive it.
  AuthorizerFunc authorizer =
      Authorized(kCtx, {"127.0.0.1", server_.Port(), "", ""}, [&](const base::Context& ctx) {
        ++signers;
        return signer(ctx);
      });
  EXPECT_FALSE(Authorize(authorizer, "GET", "/stats/data", NewPrincipal("alice", {})));
  // The signer is asked for once and one token is in use: the request costs a single login.
  EXPECT_EQ(signers, 1);
  EXPECT_EQ(server_.Rest().Tokens().size(), 1u);
}

}  // namespace
}  // namespace peldor::auth::rest
