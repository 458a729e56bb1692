// The session store on a fake clock: its limits, the expiration cap, the sweep and its timer,
// lookups and deletions, and what reaches the log.
#include "util/sessionmanager/session_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/metrics/registry.h"
#include "base/metrics/text_format.h"
#include "plogger/log_capture.h"
#include "testing/background.h"
#include "util/sessionmanager/logger.h"

namespace peldor::util::sessionmanager {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;

class TestPrincipal final : public PrincipalInterface {
 public:
  TestPrincipal(std::string user, std::vector<std::string> groups)
      : user_(std::move(user)), groups_(std::move(groups)) {}
  const std::vector<std::string>& GroupNames() const override { return groups_; }
  const std::string& UserName() const override { return user_; }

 private:
  std::string user_;
  std::vector<std::string> groups_;
};

// The two fixed groups are what GetMovesOnlyTheLastAccess expects to read back.
std::shared_ptr<const PrincipalInterface> User(std::string name) {
  return std::make_shared<TestPrincipal>(std::move(name), std::vector<std::string>{"g1", "g2"});
}

// Waits for the sweep, which runs on the store's own thread after the clock rang its timer.
bool Eventually(const std::function<bool()>& done) {
  // Gives the sweep at least ten seconds before the test fails, and returns as soon as the
  // condition holds.
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The order of the members matters: store_ is declared last and so destroyed first, which joins
// its thread while the clock and the log capture still exist.
class SessionManagerTest : public ::testing::Test {
 protected:
  // A negative `ahead` makes a session that has already expired. The check is an EXPECT because
  // ASSERT macros cannot be used in a function that returns a value.
  SessionID MustCreate(const std::string& user, base::Duration ahead = 1h) {
    auto [id, err] = store_.Create(kCtx, User(user), clock_.Now() + ahead);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }
  int64_t Sessions() const { return store_.Telemetry().numSessions.load(); }

  // An advance rings each alarm at the alarm's own time, and the sweep runs on the store's own
  // thread: it can read the clock before the advance has reached its end, find nothing expired
  // yet and re-arm for "now". Ringing what is due again lets that sweep run.
  bool SweptUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      clock_.Advance(0s);
      return done();
    });
  }

  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_{base::SystemClock().Now()};
  SessionManager store_{Options{&clock_, {}}};
};

TEST_F(SessionManagerTest, IdsArePaddedUrlSafeBase64OfTheFullLength) {
  for (int i = 0; i < 50; ++i) {
    SessionID id = MustCreate("u" + std::to_string(i));
    ASSERT_EQ(id.size(), 44u);
    EXPECT_EQ(id.back(), '=');
    // 32 bytes are ten groups of 3, giving 40 characters, and a rest of 2 bytes, giving 3 more and
    // one "=". The first character outside the alphabet must therefore be the padding at index 43.
    EXPECT_EQ(
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        43u)
        << id;
  }
}

TEST_F(SessionManagerTest, IdOfAnotherLengthIsRefusedBeforeLookup) {
  SessionID id = MustCreate("alice");
  // Lengths 43, 45 and 0: one below and one above the valid 44, and empty.
  for (std::string bad : {id.substr(0, 43), id + "=", std::string()}) {
    auto [session, err] = store_.Get(kCtx, bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), "Session ID length invalid");
    EXPECT_EQ(session, nullptr);
  }
  EXPECT_THAT(log_.Text(), HasSubstr("Session ID length invalid"));
  EXPECT_THAT(log_.Text(), HasSubstr("\"want\": 44"));
}

TEST_F(SessionManagerTest, LimitsRefuseNewSessionsAndCountTheRefusals) {
  // The store's limit: filled by many users, each below the per-user limit.
  std::vector<SessionID> ids;
  // 2000 sessions over ten users are 200 each, below the 300 a user may hold.
  for (int i = 0; i < maxSessions; ++i) ids.push_back(MustCreate("u" + std::to_string(i % 10)));
  EXPECT_EQ(Sessions(), maxSessions);
  // This user has no session yet, so only the store's limit can refuse the call.
  auto [none, full] = store_.Create(kCtx, User("newcomer"), clock_.Now() + 1h);
  ASSERT_TRUE(full);
  EXPECT_EQ(full.Text(), "maximum number of sessions reached");
  EXPECT_EQ(store_.Telemetry().tooManySessions.load(), 1);
  EXPECT_EQ(store_.Telemetry().tooManySessionsPerUser.load(), 0);
  EXPECT_EQ(Sessions(), maxSessions);

  // One deletion frees exactly one place, which the next user takes.
  store_.Delete(kCtx, ids.front());
  EXPECT_EQ(Sessions(), maxSessions - 1);
  MustCreate("newcomer");
  EXPECT_EQ(Sessions(), maxSessions);
  EXPECT_THAT(log_.Text(), HasSubstr("\"maxSessions\": 2000"));
}

TEST_F(SessionManagerTest, PerUserLimitRefusesOnlyThatUser) {
  std::vector<SessionID> mine;
  // 300 sessions are far below the store's 2000, so only the user's own limit is reached.
  for (int i = 0; i < maxSessionsPerUser; ++i) mine.push_back(MustCreate("alice"));
  auto [none, err] = store_.Create(kCtx, User("alice"), clock_.Now() + 1h);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "maximum number of sessions per user reached");
  EXPECT_EQ(store_.Telemetry().tooManySessionsPerUser.load(), 1);
  EXPECT_EQ(store_.Telemetry().tooManySessions.load(), 0);
  EXPECT_THAT(log_.Text(), HasSubstr("\"maxSessionsPerUser\": 300"));

  MustCreate("bob");
  EXPECT_EQ(Sessions(), maxSessionsPerUser + 1);
  EXPECT_EQ(store_.UserCount(), 2u);

  // Deleting alice's last session drops her entry from the per-user counts, which leaves bob
  // alone; she can then start again from zero.
  for (const SessionID& id : mine) store_.Delete(kCtx, id);
  EXPECT_EQ(store_.UserCount(), 1u);
  EXPECT_EQ(Sessions(), 1);
  MustCreate("alice");
  EXPECT_EQ(store_.UserCount(), 2u);
}

// `requested` and `kept` are distances from the current time; `capped` tells whether the log line
// about the limit is expected.
struct CapCase {
  const char* name;
  base::Duration requested;
  base::Duration kept;
  bool capped;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class ExpirationCapTest : public SessionManagerTest,
                          public ::testing::WithParamInterface<CapCase> {};

TEST_P(ExpirationCapTest, FarExpirationsAreCappedAtEightHours) {
  const CapCase& c = GetParam();
  const base::Time now = clock_.Now();
  SessionID id = MustCreate("alice", c.requested);
  auto [session, err] = store_.Get(kCtx, id);
  ASSERT_FALSE(err) << err.Text();
  // The fake clock stands still between reading `now` and Create, so the expiration can be
  // compared to the nanosecond.
  EXPECT_EQ(session->Expiration(), now + c.kept);
  EXPECT_EQ(log_.Text().find("Limit session expiration time") != std::string::npos, c.capped);
}

// The cases close in on the limit from both sides. "Exactly" keeps its 8 hours but still counts as
// capped, because Create compares with >=.
INSTANTIATE_TEST_SUITE_P(Cases, ExpirationCapTest,
                         ::testing::Values(CapCase{"OneMinuteShort", 7h + 59min, 7h + 59min, false},
                                           CapCase{"OneNanosecondShort", 8h - 1ns, 8h - 1ns, false},
                                           CapCase{"Exactly", 8h, 8h, true},
                                           CapCase{"OneNanosecondOver", 8h + 1ns, 8h, true},
                                           CapCase{"FarAhead", 1000h, 8h, true}),
                         [](const ::testing::TestParamInfo<CapCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(SessionManagerTest, GetMovesOnlyTheLastAccess) {
  const base::Time created = clock_.Now();
  SessionID id = MustCreate("alice", 2h);
  // Ten minutes are well short of the two hours, so the session is still there for the lookup.
  clock_.Advance(10min);
  auto [session, err] = store_.Get(kCtx, id);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(session->CreatedAt(), created);
  EXPECT_EQ(session->LastAccessAt(), created + 10min);
  EXPECT_EQ(session->Expiration(), created + 2h);
  EXPECT_EQ(session->UserName(), "alice");
  EXPECT_EQ(session->GroupNames(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_THAT(log_.Text(), HasSubstr("Got session"));
}

// Create accepts an expiration in the past, Get refuses the session at once, and the count drops
// only when the sweep has run.
TEST_F(SessionManagerTest, PastExpirationIsSweptAndTheTimerThenRests) {
  SessionID id = MustCreate("alice", -1s);
  auto [session, err] = store_.Get(kCtx, id);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Session expired");
  EXPECT_EQ(Sessions(), 1);  // until the sweep

  // Advancing by nothing rings the alarm that is already due.
  clock_.Advance(0s);
  ASSERT_TRUE(Eventually([&] { return Sessions() == 0; }));
  // Get needs the lock that the sweep holds to its end, so the sweep is over when the pending
  // alarms are counted below.
  EXPECT_EQ(store_.Get(kCtx, id).err.Text(), "Session not found");
  EXPECT_EQ(store_.UserCount(), 0u);
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  EXPECT_THAT(log_.Text(), HasSubstr("Deleting expired session"));

  // A whole day passes without an alarm because the last sweep left the queue empty. The next
  // Create has to arm the timer itself.
  clock_.Advance(24h);
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  MustCreate("alice", 1h);
  EXPECT_EQ(clock_.PendingAlarms(), 1u);
}

// Counts the log lines of schedule(): the first session arms the timer, the later one leaves it,
// the earlier one moves it.
TEST_F(SessionManagerTest, OnlyAnEarlierExpirationReArmsTheTimer) {
  constexpr std::string_view kScheduling = "Scheduling session expiration";
  SessionID hour = MustCreate("alice", 1h);
  EXPECT_EQ(Count(log_.Text(), kScheduling), 1u);
  SessionID twoHours = MustCreate("bob", 2h);
  EXPECT_EQ(Count(log_.Text(), kScheduling), 1u);
  SessionID halfHour = MustCreate("carol", 30min);
  EXPECT_EQ(Count(log_.Text(), kScheduling), 2u);
  EXPECT_EQ(clock_.PendingAlarms(), 1u);

  // The extra nanosecond is needed because a session is swept only when its expiration lies
  // strictly before the current time.
  clock_.Advance(30min + 1ns);
  ASSERT_TRUE(SweptUntil([&] { return Sessions() == 2; }));
  // The count drops before the sweep has armed the timer again, so the alarm needs a wait of its
  // own.
  ASSERT_TRUE(Eventually([&] { return clock_.PendingAlarms() == 1; }));
  EXPECT_EQ(store_.Get(kCtx, halfHour).err.Text(), "Session not found");
  EXPECT_FALSE(store_.Get(kCtx, hour).err);

  // The clock is now 1 hour and 1 nanosecond past the start: alice's hour has run out, bob's two
  // hours have not.
  clock_.Advance(30min);
  ASSERT_TRUE(SweptUntil([&] { return Sessions() == 1; }));
  EXPECT_FALSE(store_.Get(kCtx, twoHours).err);
}

TEST_F(SessionManagerTest, SessionIsValidUpToItsExpirationThenSwept) {
  SessionID id = MustCreate("alice", 1h);
  clock_.Set(clock_.Now() + 1h);  // exactly at the expiration: still valid
  EXPECT_FALSE(store_.Get(kCtx, id).err);
  // The alarm at the exact expiration starts a sweep that removes nothing and arms the timer
  // again; waiting for that makes sure the next advance finds an alarm to ring.
  ASSERT_TRUE(Eventually([&] { return clock_.PendingAlarms() == 1; }));
  EXPECT_EQ(Sessions(), 1);

  clock_.Advance(1ns);
  ASSERT_TRUE(SweptUntil([&] { return Sessions() == 0; }));
  EXPECT_EQ(store_.Get(kCtx, id).err.Text(), "Session not found");
}

TEST_F(SessionManagerTest, DeleteOfUnknownIdIsLoggedAndIgnored) {
  SessionID kept = MustCreate("alice");
  // As long as a real id, so its length does not set it apart.
  std::string unknown(44, 'A');
  store_.Delete(kCtx, unknown);
  const std::string text = log_.Text();
  std::size_t notFound = text.find("Session not found");
  ASSERT_NE(notFound, std::string::npos);
  // Searching from the first message on shows the order: Delete writes its closing line even when
  // nothing was removed.
  EXPECT_NE(text.find("Session deleted", notFound), std::string::npos);
  // At error level, the id only as its fingerprint.
  const std::string line = text.substr(text.rfind('\n', notFound) + 1,
                                       text.find('\n', notFound) - text.rfind('\n', notFound));
  EXPECT_NE(line.find("ERROR"), std::string::npos) << line;
  EXPECT_EQ(line.find(unknown), std::string::npos) << line;
  EXPECT_EQ(Sessions(), 1);
  EXPECT_FALSE(store_.Get(kCtx, kept).err);

  store_.Delete(kCtx, kept);
  EXPECT_EQ(store_.Get(kCtx, kept).err.Text(), "Session not found");
  EXPECT_EQ(Sessions(), 0);
  EXPECT_EQ(clock_.PendingAlarms(), 1u);  // the timer of the deleted session, still armed
}

// Takes the two ids through the paths that log a fingerprint: an expired lookup, the sweep, a
// deletion, a failed lookup and a deletion of an id already gone.
TEST_F(SessionManagerTest, LogsCarryFingerprintsNeverIds) {
  std::vector<SessionID> ids;
  ids.push_back(MustCreate("alice", -1s));
  ids.push_back(MustCreate("bob"));
  // Only the log lines these calls leave are checked here, not their answers.
  std::ignore = store_.Get(kCtx, ids[0]);
  clock_.Advance(0s);
  ASSERT_TRUE(Eventually([&] { return Sessions() == 1; }));
  store_.Delete(kCtx, ids[1]);
  std::ignore = store_.Get(kCtx, ids[1]);
  store_.Delete(kCtx, ids[1]);

  const std::string text = log_.Text();
  for (const SessionID& id : ids) {
    EXPECT_THAT(text, Not(HasSubstr(id)));
    // A log line that shortened the id instead of digesting it would pass the check above but fail
    // here.
    EXPECT_THAT(text, Not(HasSubstr(id.substr(0, 16))));
    EXPECT_THAT(text, HasSubstr("\"sessionID\": \"" + Fingerprint(id) + "\""));
  }
  // "abc" is a well-known SHA-256 test input, so this pins the digest, the digit order and the
  // length of eight.
  EXPECT_EQ(Fingerprint("abc"), "ba7816bf");
}

// Checks names only, not values: the gauges belong to the first store of the process, which may be
// that of another test.
TEST(SessionManagerGaugesTest, GaugesAreRegisteredUnderFixedNames) {
  base::FakeClock clock;
  SessionManager store(Options{&clock, {}});
  auto [families, err] = base::metrics::DefaultRegistry().Gather();
  ASSERT_FALSE(err);
  std::string text;
  ASSERT_FALSE(base::metrics::WriteText(families, text));
  // In the text output the dots of the registered names appear as colons and the dashes as
  // underscores.
  for (const char* name :
       {"util:session_manager:num_sessions ", "util:session_manager:too_many_sessions ",
        "util:session_manager:too_many_sessions_per_user "}) {
    // The newline before and the space after the name match a sample line rather than a "# TYPE"
    // comment, and keep too_many_sessions from matching too_many_sessions_per_user.
    EXPECT_THAT(text, HasSubstr(std::string("\n") + name));
  }
}

}  // namespace
}  // namespace peldor::util::sessionmanager
