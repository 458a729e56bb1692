// Basic authentication against the stand-in management server: the kivra session that proves
// the credentials and goes again, a refusal, and a server that cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "auth/rest/test_support.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "sltservices/kivra_session.h"
#include "testing/background.h"
#include "testing/mgmt_server.h"

namespace peldor::auth::rest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using peldor::testing::kCtx;

// The handler takes just host and port from Sltsa(). The "svc" user in it has no account on this
// server, so a login that succeeds must have used the credentials passed to the call.
class BasicAuthnTest : public ::testing::Test {
 protected:
  BasicAuthnTest() { server_.Rest().SetAccount("alice", "pw"); }
  sltservices::SltSa Sltsa() const { return {"127.0.0.1", server_.Port(), "svc", "svc-pw"}; }

  testing::MgmtServer server_;
};

TEST_F(BasicAuthnTest, CredentialsAreProvedByASessionThatIsDeletedAgain) {
  BasicAuthFunc basic = BasicAuthnHandler(kCtx, Sltsa());
  plogger::LogCapture log(Loggers());
  auto [principal, err] = basic("alice", "pw");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(principal, nullptr);
  EXPECT_EQ(principal->UserName(), "alice");
  EXPECT_THAT(principal->GroupNames(), IsEmpty());

  auto calls = server_.Rest().Requests(sltservices::kSessionPath);
  // The first call creates the session and the second deletes it. Looking at the empty session
  // list alone would not show that a session had ever existed.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].query, "");
  EXPECT_EQ(calls[1].query, "~action=delete");
  EXPECT_THAT(server_.Rest().Sessions(), IsEmpty());
  EXPECT_THAT(LogLine(log.Text(), "Basic Authentication succeeded"), HasSubstr(R"("api": "REST")"));
}

TEST_F(BasicAuthnTest, RefusedCredentialsAreUnauthenticated) {
  BasicAuthFunc basic = BasicAuthnHandler(kCtx, Sltsa());
  plogger::LogCapture log(Loggers());
  // The odd password makes the search of the log below meaningful: the text would not appear there
  // by chance.
  auto [principal, err] = basic("alice", "wrong-secret");
  EXPECT_EQ(err.Text(), "unauthenticated for BasicAuth");
  EXPECT_EQ(base::http::StatusOf(err), 401);
  // A failed check gives a null principal next to the error, so callers must test the error first.
  EXPECT_EQ(principal, nullptr);
  const std::string line = LogLine(log.Text(), "Basic Authentication failed");
  EXPECT_THAT(line, HasSubstr(R"("api": "REST")"));
  EXPECT_THAT(line, HasSubstr(R"("error": ")"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("wrong-secret")));
  // No session was opened, so there is no delete request to follow.
  EXPECT_EQ(server_.Rest().Requests(sltservices::kSessionPath).size(), 1u);
}

TEST_F(BasicAuthnTest, OtherFailuresArePassedOnAsTheyAre) {
  // The password used below is the right one, so the failure comes from the injected 503 and not
  // from the credentials.
  server_.Rest().Inject(std::string(sltservices::kSessionPath), {503, {}, "{}"});
  BasicAuthFunc basic = BasicAuthnHandler(kCtx, Sltsa());
  plogger::LogCapture log(Loggers());
  auto [principal, err] = basic("alice", "pw");
  ASSERT_TRUE(err);
  // Had the error been turned into a 401, it would be a StatusError; the text still shows the
  // server's status.
  EXPECT_EQ(err.As<base::http::StatusError>(), nullptr);
  EXPECT_THAT(err.Text(), HasSubstr("503"));
  EXPECT_THAT(LogLine(log.Text(), "Basic Authentication failed"), HasSubstr(R"("api": "REST")"));
}

TEST(BasicAuthnUnreachableTest, ConnectionFailureIsPassedOn) {
  int port = 0;
  {
    // The server is started to obtain a port number and destroyed at the end of the block, so that
    // nothing should be listening there when the handler connects.
    testing::MgmtServer gone;
    port = gone.Port();
  }
  BasicAuthFunc basic = BasicAuthnHandler(kCtx, {"127.0.0.1", port, "svc", "svc-pw"});
  auto [principal, err] = basic("alice", "pw");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<base::http::StatusError>(), nullptr);
  // An unreachable server says nothing about the credentials, so the caller must not be told that
  // they were refused.
  EXPECT_NE(err.Text(), "unauthenticated for BasicAuth");
}

}  // namespace
}  // namespace peldor::auth::rest
