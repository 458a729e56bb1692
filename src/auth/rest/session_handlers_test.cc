// Login, session authentication and logout over one session store on a fake clock: the
// session's lifetime, the store's limit, and logout ending only the caller's own session.
#include "auth/rest/session_handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "auth/rest/authn_handlers.h"
#include "auth/rest/logger.h"
#include "auth/rest/test_support.h"
#include "base/http/status_error.h"
#include "plogger/log_capture.h"
#include "testing/background.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::rest {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;

// Joins the three handlers over one store and one clock, with helpers that play the server's part:
// they build the request and pass on the principal.
class SessionHandlersTest : public ::testing::Test {
 protected:
  // A login of `principal`; the answer's id, or "" when it failed.
  Responder Login(const PrincipalPtr& principal) {
    // The request only refers to this header, so it has to live until the handler returns.
    base::http::Header header;
    return login_(PostLoginParams{Request{kCtx, "POST", "/stats/login", header}}, principal);
  }
  // Also checks for status 200, so a failed login is reported here and not just by a later use of
  // the empty id.
  std::string LoginID(const std::string& user) {
    Responder answer = Login(NewPrincipal(user, {"g"}));
    EXPECT_EQ(answer.Status, 200);
    return answer.Payload ? answer.Payload->SessionID : "";
  }
  // A logout authenticated by `authenticatedWith` whose body names `named`.
  Responder Logout(const std::string& authenticatedWith, const std::string& named) {
    base::http::Header header;
    header.Set(kSessionIDHeader, authenticatedWith);
    // Authenticates first, as the server would, so `authenticatedWith` must be a live session;
    // logout then receives that session's principal.
    auto [principal, err] = session_(authenticatedWith);
    EXPECT_FALSE(err) << err.Text();
    return logout_(PostLogoutParams{Request{kCtx, "POST", "/stats/logout", header}, {named}},
                   principal);
  }

  // Declared first because the store and the login handler below are built with it. Both use the
  // same clock, so the expiry that login sets and the store's idea of now agree.
  base::FakeClock clock_;
  std::shared_ptr<util::sessionmanager::SessionManager> store_ =
      util::sessionmanager::NewSessionManager({&clock_, {}});
  TokenAuthFunc session_ = SessionAuthnHandler(kCtx, store_);
  LoginHandlerFunc login_ = LoginHandler(store_, clock_);
  LogoutHandlerFunc logout_ = LogoutHandler(store_);
};

// Checks both sides of the expiry: the session is still good at exactly 600 seconds and gone at
// 601.
TEST_F(SessionHandlersTest, LoginOpensASessionForTenMinutes) {
  plogger::LogCapture log(Loggers());
  Responder answer = Login(NewPrincipal("alice", {"admins", "ops"}));
  ASSERT_EQ(answer.Status, 200);
  ASSERT_TRUE(answer.Payload);
  const std::string id = answer.Payload->SessionID;
  EXPECT_EQ(id.size(), 44u);
  // The fake clock starts at 12:34:56, and 600 seconds later it is 12:44:56.
  EXPECT_THAT(LogLine(log.Text(), "Login succeeded"),
              HasSubstr(R"("expiration": "2024-05-01T12:44:56Z")"));

  clock_.Advance(600s);
  auto [principal, err] = session_(id);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(principal->UserName(), "alice");
  EXPECT_THAT(principal->GroupNames(), ElementsAre("admins", "ops"));
  EXPECT_THAT(LogLine(log.Text(), "Session Authentication succeeded"),
              HasSubstr(R"("api": "REST")"));

  // The session was used a second ago and still ends, so authenticating with it does not extend
  // its life.
  clock_.Advance(1s);
  auto [none, expired] = session_(id);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(expired.Text(), "unauthenticated for Session");
  EXPECT_EQ(base::http::StatusOf(expired), 401);
  const std::string line = LogLine(log.Text(), "Session Authentication failed");
  EXPECT_THAT(line, HasSubstr(R"("api": "REST")"));
  // Neither the login, the success nor the failure may log the id itself.
  EXPECT_THAT(log.Text(), Not(HasSubstr(id)));
}

TEST_F(SessionHandlersTest, LoginThatTheStoreRefusesAnswers500WithoutABody) {
  // Fills the user's quota exactly; LoginID checks that each of these logins still succeeds.
  for (int i = 0; i < util::sessionmanager::maxSessionsPerUser; ++i) LoginID("alice");
  plogger::LogCapture log(Loggers());
  // One login over the limit. Its group list differs from the earlier ones, which shows that the
  // limit goes by user name.
  Responder refused = Login(NewPrincipal("alice", {}));
  EXPECT_EQ(refused.Status, 500);
  EXPECT_FALSE(refused.Payload);
  EXPECT_THAT(LogLine(log.Text(), "Failed to create session"),
              HasSubstr("maximum number of sessions per user reached"));
}

TEST_F(SessionHandlersTest, LogoutEndsOnlyTheCallersOwnSession) {
  const std::string alice = LoginID("alice");
  const std::string bob = LoginID("bob");
  plogger::LogCapture log(Loggers());

  // Another live session, and an id the store never issued: 204, nothing deleted.
  for (const std::string& named : {bob, std::string(44, 'A')}) {
    // The made-up id has the length of a real one, so it is refused for not matching the header
    // and not for its form.
    Responder answer = Logout(alice, named);
    EXPECT_EQ(answer.Status, 204);
    EXPECT_FALSE(answer.Payload);
  }
  // Both sessions survive: bob's was named by someone else, and alice's only authenticated the
  // requests.
  EXPECT_FALSE(session_(bob).err);
  EXPECT_FALSE(session_(alice).err);
  // LogLine returns the first match, which is the warning from the round that named bob's session.
  const std::string warning = LogLine(log.Text(), "Logout names another session; nothing deleted");
  EXPECT_THAT(warning, HasSubstr(util::sessionmanager::Fingerprint(bob)));
  EXPECT_THAT(warning, HasSubstr(util::sessionmanager::Fingerprint(alice)));

  // Header and body now agree, so this logout does delete. Its answer is the same as the refused
  // ones, and only the log and the store show the difference.
  Responder own = Logout(alice, alice);
  EXPECT_EQ(own.Status, 204);
  EXPECT_FALSE(own.Payload);
  EXPECT_EQ(session_(alice).err.Text(), "unauthenticated for Session");
  EXPECT_FALSE(session_(bob).err);
  EXPECT_THAT(LogLine(log.Text(), "Deleted session"),
              HasSubstr(R"("sessionID": ")" + util::sessionmanager::Fingerprint(alice) + "\""));
  // `alice` and `bob` hold session ids here, not user names; only their fingerprints may appear in
  // the log.
  EXPECT_THAT(log.Text(), Not(HasSubstr(alice)));
  EXPECT_THAT(log.Text(), Not(HasSubstr(bob)));
}

}  // namespace
}  // namespace peldor::auth::rest
