// The session service over a session store on a fake clock: sessions opened after a SAML
// authentication, read and deleted after a session authentication, and every refusal with its
// counter.
#include "auth/dwix/session_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/dwix/handlers_fixture_test_util.h"
#include "auth/dwix/logger.h"
#include "base/gofmt/rfc3339.h"
#include "dwixruntime/security/user_identity.h"
#include "plogger/log_capture.h"
#include "util/sessionmanager/session.h"

namespace peldor::auth::dwix {
namespace {

using namespace std::chrono_literals;
using dwixruntime::security::SAML_BEARER_SCHEME_ID;
using dwixruntime::security::SAML_HOK_SCHEME_ID;
using dwixruntime::security::SESSION_SCHEME_ID;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Prepares calls in the state in which the service receives them: a handler authenticates a wire
// context, and the helper stores the returned identity and wraps the context in a call. The token
// expiry is not set by BearerCall, because the handler leaves it in the context during
// Authenticate.
class SessionAPITest : public HandlersFixture {
 protected:
  // A call the bearer handler authenticated, as the filter leaves it: the identity stored.
  dwixruntime::core::ExecutionContextPtr BearerCall() {
    auto sc = Wire(SAML_BEARER_SCHEME_ID, {{"samlToken", std::string(kCallerToken)}});
    auto [identity, err] = Bearer()->Authenticate(sc);
    EXPECT_FALSE(err) << err.Text();
    // Authenticate returns the identity without the service being able to see it; Create would
    // refuse the call for lacking "authnIdentity" if this were left out.
    sc->SetProperty("authnIdentity", dwixruntime::security::IdentityProperty(identity));
    return Call(sc);
  }
  // A call the session handler authenticated.
  dwixruntime::core::ExecutionContextPtr SessionCall(const std::string& sessionID) {
    // The session must still be live, or the expectation on Authenticate fails in this helper.
    // Tests about expired or deleted sessions therefore build their call beforehand.
    auto sc = Wire(SESSION_SCHEME_ID, {{"sessionId", sessionID}});
    auto [identity, err] = SessionHandler()->Authenticate(sc);
    EXPECT_FALSE(err) << err.Text();
    // Delete and Get read only the scheme and the session id; the identity is stored to match what
    // an authenticated call carries.
    sc->SetProperty("authnIdentity", dwixruntime::security::IdentityProperty(identity));
    return Call(sc);
  }
  // Issues the tokens before building the bearer call, an order the other users of BearerCall keep
  // as well.
  std::string NewSession() {
    IssueTokens();
    auto [id, err] = SessionService()->Create(BearerCall());
    EXPECT_FALSE(err) << err.Text();
    return id;
  }
  // Reads the expiry from the store, since Get does not report it. A failed look-up fails the test
  // but returns a zero time instead of dereferencing a null session.
  base::Time ExpirationOf(const std::string& sessionID) {
    auto [session, err] = store_->Get(base::Context::Background(), sessionID);
    EXPECT_FALSE(err) << err.Text();
    return session != nullptr ? session->Expiration() : base::Time{};
  }
};

// Takes one token on each side of the limit: 3 hours is kept as it is, 10 hours is cut to 8.
TEST_F(SessionAPITest, ASessionExpiresWithTheTokenOrAtMostEightHoursAhead) {
  // The counters are shared by the whole process and may already have been raised by other tests,
  // so only the difference from a value read beforehand is meaningful.
  const double created = Count("create-success-count");
  const base::Time expiry = IssueTokens(3h);
  auto [shortLived, err] = SessionService()->Create(BearerCall());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(shortLived.size(), 44u);
  EXPECT_EQ(ExpirationOf(shortLived), expiry);

  IssueTokens(10h);
  auto [capped, cappedErr] = SessionService()->Create(BearerCall());
  ASSERT_FALSE(cappedErr) << cappedErr.Text();
  // The fake clock has not been advanced since the creation, which allows an exact comparison
  // instead of a tolerance.
  EXPECT_EQ(ExpirationOf(capped), clock_.Now() + 8h);
  EXPECT_EQ(Count("create-success-count"), created + 2);

  auto [info, getErr] = SessionService()->Get(SessionCall(capped));
  ASSERT_FALSE(getErr) << getErr.Text();
  EXPECT_EQ(info.User, "alice");
}

// Looks at the session in the store rather than through Get, which does not fill in the groups, to
// see that those of the token's principal were carried over.
TEST_F(SessionAPITest, HolderOfKeyCallsOpenSessionsToo) {
  IssueTokens();
  auto sc = Wire(SAML_HOK_SCHEME_ID, {{"samlToken", std::string(kCallerToken)}});
  auto [identity, err] = HolderOfKey()->Authenticate(sc);
  ASSERT_FALSE(err) << err.Text();
  sc->SetProperty("authnIdentity", dwixruntime::security::IdentityProperty(identity));
  auto [id, createErr] = SessionService()->Create(Call(sc));
  ASSERT_FALSE(createErr) << createErr.Text();
  auto [session, getErr] = store_->Get(base::Context::Background(), id);
  ASSERT_FALSE(getErr);
  EXPECT_THAT(session->GroupNames(), ::testing::ElementsAre("g1", "g2"));
}

TEST_F(SessionAPITest, CreateRefusesCallsThatLackWhatASessionNeeds) {
  IssueTokens();
  // No handler runs on this context, so it has an identity but no expiry; the next one is the
  // reverse.
  auto withoutExpiry = Wire(SAML_BEARER_SCHEME_ID);
  withoutExpiry->SetProperty("authnIdentity",
                             dwixruntime::security::IdentityProperty(
                                 std::make_shared<dwixruntime::security::UserIdentity>("u")));
  auto withoutIdentity = Wire(SAML_BEARER_SCHEME_ID);
  setTokenExpirationTime(*withoutIdentity, clock_.Now() + 1h);
  // An identity or expiry that came from the wire is not one a handler stored.
  auto forged = Wire(SAML_HOK_SCHEME_ID, {{"authnIdentity", "u"}, {"tokenExpirationTime", "1"}});
  // The id is made up, with the 44 characters of a real one. It need not exist, because Create
  // refuses the scheme before anything looks it up.
  auto bySession = Wire(SESSION_SCHEME_ID, {{"sessionId", std::string(44, 'A')}});
  auto noScheme = dwixruntime::core::NewSecurityContextImpl();

  struct Case {
    const char* name;
    std::shared_ptr<dwixruntime::core::SecurityContext> sc;
    Refusal refusal;
  };
  const std::string missing = "com.tuvora.peldor.security_context_missing_property";
  // The "forged" row names only the identity although its expiry comes from the wire as well:
  // Create checks the identity first and stops at the first property it lacks.
  const Case cases[] = {
      {"no scheme", noScheme, {missing, {{"property", "schemeId"}}}},
      {"session scheme",
       bySession,
       {"com.tuvora.peldor.authentication_scheme_unsupported",
        {{"schemeId", std::string(SESSION_SCHEME_ID)}}}},
      {"no identity", withoutIdentity, {missing, {{"property", "authnIdentity"}}}},
      {"forged", forged, {missing, {{"property", "authnIdentity"}}}},
      {"no expiry", withoutExpiry, {missing, {{"property", "tokenExpirationTime"}}}},
  };
  // One capture spans all the rows, since the two lines expected after the loop come from
  // different rows.
  plogger::LogCapture log(Loggers());
  for (const Case& c : cases) {
    // Read anew for each row, so that a refusal counted twice or not at all is pinned to the row
    // that caused it.
    const double failures = Count("create-failure-count");
    auto [id, err] = SessionService()->Create(Call(c.sc));
    EXPECT_EQ(id, "") << c.name;
    EXPECT_EQ(RefusalOf(err), c.refusal) << c.name;
    EXPECT_EQ(Count("create-failure-count"), failures + 1) << c.name;
  }
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Security context lacks expected property"),
                    HasSubstr("Create must be authenticated using SAML Bearer or HoK token "
                              "authentication scheme")));
}

TEST_F(SessionAPITest, AStoreThatRefusesASessionFailsTheCreate) {
  IssueTokens();
  // The limit is per user, so the store is filled under "alice", the name the caller's token
  // yields. These sessions have an hour left and the clock stands still, so they are all live when
  // the service asks for one more.
  for (int i = 0; i < util::sessionmanager::maxSessionsPerUser; ++i) {
    ASSERT_FALSE(store_
                     ->Create(base::Context::Background(), auth::NewPrincipal("alice", {}),
                              clock_.Now() + 1h)
                     .err);
  }
  const double failures = Count("create-failure-count");
  plogger::LogCapture log(Loggers());
  auto [id, err] = SessionService()->Create(BearerCall());
  EXPECT_EQ(RefusalOf(err), (Refusal{"com.tuvora.peldor.session_create_failed", {}}));
  EXPECT_EQ(Count("create-failure-count"), failures + 1);
  // The store's own reason must appear in the log, while the refusal above carries neither that
  // reason nor any argument.
  EXPECT_THAT(log.Text(), AllOf(HasSubstr("Failed to create session"),
                                HasSubstr("maximum number of sessions per user reached")));
}

// The contexts are built by hand without running a handler, because these refusals are decided
// from the context alone, before the store is asked.
TEST_F(SessionAPITest, DeleteAndGetNeedTheSessionScheme) {
  const auto bearer = Call(Wire(SAML_BEARER_SCHEME_ID));
  const auto noId = Call(Wire(SESSION_SCHEME_ID));
  const auto noScheme = Call(dwixruntime::core::NewSecurityContextImpl());
  const std::string missing = "com.tuvora.peldor.security_context_missing_property";
  const std::pair<dwixruntime::core::ExecutionContextPtr, Refusal> cases[] = {
      {bearer,
       {"com.tuvora.peldor.authentication_scheme_unsupported",
        {{"schemeId", std::string(SAML_BEARER_SCHEME_ID)}}}},
      {noId, {missing, {{"property", "sessionId"}}}},
      {noScheme, {missing, {{"property", "schemeId"}}}},
  };
  plogger::LogCapture log(Loggers());
  // Both counters are read before either call and compared after both. Had Delete raised the
  // counter of Get as well, the latter would stand at 2 above its start instead of 1.
  for (const auto& [call, refusal] : cases) {
    const double deleteFailures = Count("delete-failure-count");
    const double getFailures = Count("get-failure-count");
    EXPECT_EQ(RefusalOf(SessionService()->Delete(call)), refusal);
    EXPECT_EQ(RefusalOf(SessionService()->Get(call).err), refusal);
    EXPECT_EQ(Count("delete-failure-count"), deleteFailures + 1);
    EXPECT_EQ(Count("get-failure-count"), getFailures + 1);
  }
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Delete must be authenticated using session authentication scheme"),
                    HasSubstr("Get must be authenticated using session authentication scheme"),
                    HasSubstr("Security context lacks expected string property")));
}

TEST_F(SessionAPITest, GetTellsWhoAndWhenAfterTheSessionsAuthentication) {
  const base::Time createdAt = clock_.Now();
  const std::string id = NewSession();
  // Separates creation from last access by ten minutes; with equal times, a mix-up of the two
  // fields in Get would pass unnoticed.
  clock_.Advance(10min);
  const double gets = Count("get-success-count");
  auto [info, err] = SessionService()->Get(SessionCall(id));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.User, "alice");
  EXPECT_EQ(info.CreatedTime, base::gofmt::InUTC(createdAt));
  EXPECT_EQ(info.LastAccessedTime, base::gofmt::InUTC(clock_.Now()));
  EXPECT_EQ(Count("get-success-count"), gets + 1);
}

// Covers the gap between authentication and the operation: the call is valid when it is made, and
// its session runs out before the service acts on it.
TEST_F(SessionAPITest, AnExpiredSessionIsNotFoundButCanBeDeleted) {
  const std::string id = NewSession();
  // Has to come before the clock moves, because the session handler would refuse the id
  // afterwards.
  const auto call = SessionCall(id);
  // Two hours outlast the token that NewSession obtains, and the session with it.
  clock_.Advance(2h);

  const double getFailures = Count("get-failure-count");
  plogger::LogCapture log(Loggers());
  EXPECT_EQ(RefusalOf(SessionService()->Get(call).err),
            (Refusal{"com.tuvora.peldor.session_not_found", {}}));
  EXPECT_EQ(Count("get-failure-count"), getFailures + 1);

  const double deletes = Count("delete-success-count");
  // The failed Get before it does not stand in the way: Delete reports success for the expired
  // session and counts it.
  EXPECT_FALSE(SessionService()->Delete(call));
  EXPECT_EQ(Count("delete-success-count"), deletes + 1);
  // Both the failure line of Get and the line of Delete name the session, so the capture must show
  // its fingerprint and nowhere the id itself.
  EXPECT_THAT(log.Text(),
              AllOf(HasSubstr("Failed to get session"), HasSubstr("Session deleted"),
                    HasSubstr(util::sessionmanager::Fingerprint(id)), Not(HasSubstr(id))));
}

TEST_F(SessionAPITest, DeleteEndsTheSession) {
  const std::string id = NewSession();
  // Authenticated while the session exists, as Delete needs a call that already carries the
  // session scheme and id.
  const auto call = SessionCall(id);
  EXPECT_FALSE(SessionService()->Delete(call));
  EXPECT_EQ(store_->Get(base::Context::Background(), id).err.Text(), "Session not found");
  // A new context with the same id shows that the handler refuses it too, so the id opens no
  // further calls once its session is deleted.
  EXPECT_EQ(
      RefusalOf(SessionHandler()->Authenticate(Wire(SESSION_SCHEME_ID, {{"sessionId", id}})).err)
          .id,
      "com.tuvora.peldor.session_authentication_failed");
}

}  // namespace
}  // namespace peldor::auth::dwix
