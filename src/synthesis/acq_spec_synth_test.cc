// The generator on a fake clock that reads 2024-05-01T12:34:56Z once the wait before the first
// poll has passed, in the UTC zone, against a provider manager and an acquisition-spec manager
// the tests control.
#include "synthesis/acq_spec_synth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "plogger/core.h"
#include "plogger/log_capture.h"
#include "plogger/write_syncer.h"
#include "synthesis/logger.h"
#include "synthesis/mapping_test_util.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/spec_creation_fakes.h"

namespace peldor::synthesis {
namespace {

using namespace std::chrono_literals;
using peldor::testing::Eventually;
using peldor::testing::HostProvider;
using peldor::testing::LinesOf;
using testutil::Mapping;

constexpr int64_t kBuiltAt = 1714566896;  // 2024-05-01T12:34:56Z

// Sends the package's records to standard error, for death tests to match.
void LogToStderr() {
  auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
  plogger::Plogger lg = plogger::NewLogger(
      level, {plogger::Output{plogger::StderrSyncer(), level, false}}, base::SystemClock());
  Loggers().Set(lg, plogger::FormattedLogger(lg));
}

// The generator runs on its own thread against these fakes, and the tests keep in step with it by
// moving clock_ one wait at a time.
class SynthTest : public ::testing::Test {
 protected:
  SynthTest() {
    // The memo prints its expiry in local time, so the zone is pinned to keep the expected text
    // the same on any machine; tzset() makes the C library read TZ again.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
    // The hosts are listed out of id order, so the sorted order expected later cannot come from
    // the provider order.
    providers_->Set({HostProvider("host-b"), HostProvider("host-a"), HostProvider("host-c")});
  }
  ~SynthTest() override { cancel_(); }

  AcqSpecSynthConfig Config(std::vector<const char*> mappings) {
    AcqSpecSynthConfig c;
    c.TrickleTimeSec = 2;
    c.AcqSpecMgr = specs_;
    c.ProviderManager = providers_;
    c.ProviderManagerRetries = 100;
    for (const char* m : mappings) c.AcqSynthOptions.push_back(Mapping(m));
    c.Clock = &clock_;
    return c;
  }

  // Lets every wait of the generator pass, `waits` of them, each once the generator is in it.
  void PassWaits(int waits, base::Duration each) {
    for (int i = 0; i < waits; ++i) {
      // If the clock advanced before the generator had set its timer, the timer would start from
      // the later time and the wait would stay pending.
      clock_.BlockUntilPending(1);
      clock_.Advance(each);
    }
  }

  // The clock starts 5 s early, so the wait before the first poll brings it to kBuiltAt, the
  // moment the specs are built.
  base::FakeClock clock_{base::FromUnix(kBuiltAt - 5)};
  std::shared_ptr<peldor::testing::ListedProviders> providers_ =
      std::make_shared<peldor::testing::ListedProviders>();
  std::shared_ptr<peldor::testing::NumberingAcqSpecManager> specs_ =
      std::make_shared<peldor::testing::NumberingAcqSpecManager>();
  base::Context ctx_;
  base::CancelFunc cancel_;
};

TEST_F(SynthTest, PostsOneSpecPerHostAndCounterATrickleApart) {
  plogger::LogCapture log(Loggers());
  Handle h = StartAcqSpecSynth(ctx_, Config({"HOST.r1.c2.i30.e600"}));
  PassWaits(1, 5s);
  // The timer pending here is the trickle after the first Add, so one spec has been offered and
  // the second cannot follow until the clock moves.
  clock_.BlockUntilPending(1);
  ASSERT_EQ(specs_->Offered().size(), 1u) << "the second waits for the trickle";
  PassWaits(2, 2s);
  // The last advance merely releases the generator; its log line follows on the other thread,
  // hence the repeated check.
  ASSERT_TRUE(Eventually([&] { return LinesOf(log.Text(), "Trickling again").size() == 2; }));

  std::vector<dbs::AcqSpec> want(2);
  const char* counters[] = {"cpu.capacity.contention.HOST", "cpu.capacity.demand.HOST"};
  for (int i = 0; i < 2; ++i) {
    want[i].Counters.Cidmid.CID = counters[i];
    want[i].Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "host-a", "moid"}, "EQUAL"}};
    want[i].IntervalSecs = 30;
    // This is kBuiltAt plus the mapping's 600 s: 1714566896 + 600 = 1714567496, or 12:44:56 in the
    // memo.
    want[i].Expiration = 1714567496;
    want[i].Memo = "synthetic AcqSpec: (expires-on: Wed May  1 12:44:56 UTC 2024)";
  }
  EXPECT_EQ(specs_->Offered(), want);
  const std::string text = log.Text();
  EXPECT_EQ(LinesOf(text, "AcqSpec inserted into AcqSpecMgr.").size(), 2u) << text;
  EXPECT_EQ(LinesOf(text, "modelsToDbsAcqSpec").size(), 2u) << text;
  EXPECT_EQ(LinesOf(text, "Requesting providers from ProviderManager").size(), 1u) << text;
}

TEST_F(SynthTest, ARefusedSpecIsLoggedAndTheNextFollows) {
  providers_->Set({HostProvider("host-b"), HostProvider("host-a")});
  specs_->Refuse([](const dbs::AcqSpec& s) {
    return s.Resources->front().RsrcId.IdValue == "host-a" &&
           s.Counters.Cidmid.CID == "cpu.capacity.demand.HOST";
  });
  plogger::LogCapture log(Loggers());
  Handle h = StartAcqSpecSynth(ctx_, Config({"HOST.r0.c3"}));
  PassWaits(1, 5s);
  // Two hosts times three counters give six specs, each followed by a trickle, the refused one
  // included.
  PassWaits(6, 2s);
  ASSERT_TRUE(Eventually([&] { return LinesOf(log.Text(), "Trickling again").size() == 6; }));

  std::vector<std::string> got;
  for (const dbs::AcqSpec& s : specs_->Offered()) {
    got.push_back(s.Resources->front().RsrcId.IdValue + " " + s.Counters.Cidmid.CID);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "host-a cpu.capacity.contention.HOST", "host-a cpu.capacity.demand.HOST",
                     "host-a cpu.capacity.provisioned.HOST", "host-b cpu.capacity.contention.HOST",
                     "host-b cpu.capacity.demand.HOST", "host-b cpu.capacity.provisioned.HOST"}));
  EXPECT_EQ(LinesOf(log.Text(), "Error inserting AcqSpec into AcqSpecMgr.").size(), 1u);
  // Six specs offered, less the refused demand spec of host-a, leave five held.
  EXPECT_EQ(specs_->Held().size(), 5u);
}

TEST_F(SynthTest, WaitsForProvidersAndStopsWhenCancelled) {
  providers_->Set({});
  plogger::LogCapture log(Loggers());
  Handle h = StartAcqSpecSynth(ctx_, Config({"HOST"}));
  PassWaits(2, 5s);
  // Once the third wait is pending the second poll is over, so the call count and the warnings are
  // settled.
  clock_.BlockUntilPending(1);
  EXPECT_EQ(providers_->Calls(), 2);
  EXPECT_EQ(LinesOf(log.Text(), "ProviderManager returned and empty list of providers. Will retry.")
                .size(),
            2u);
  cancel_();
  // Assigning an empty Handle joins the task, so its last log line is written before the text is
  // read.
  h = {};
  EXPECT_NE(log.Text().find("Received cancellation. Bye!"), std::string::npos);
  EXPECT_TRUE(specs_->Offered().empty());
}

TEST_F(SynthTest, CancellationBeforeTheFirstPollAddsNothing) {
  plogger::LogCapture log(Loggers());
  Handle h = StartAcqSpecSynth(ctx_, Config({"HOST"}));
  clock_.BlockUntilPending(1);
  cancel_();
  h = {};
  EXPECT_NE(log.Text().find("Received cancellation. Bye!"), std::string::npos);
  // The wait precedes the first poll, so cancelling inside it leaves the provider manager unasked.
  EXPECT_EQ(providers_->Calls(), 0);
  EXPECT_TRUE(specs_->Offered().empty());
}

TEST_F(SynthTest, BadInputStopsStartUp) {
  const struct {
    const char* name;
    // Each case breaks one field of an otherwise valid config, so the throw can be traced to that
    // field.
    void (*spoil)(AcqSpecSynthConfig&);
  } cases[] = {
      {"no retries", [](AcqSpecSynthConfig& c) { c.ProviderManagerRetries = 0; }},
      {"no provider manager", [](AcqSpecSynthConfig& c) { c.ProviderManager = nullptr; }},
      {"no acquisition-spec manager", [](AcqSpecSynthConfig& c) { c.AcqSpecMgr = nullptr; }},
  };
  for (const auto& c : cases) {
    AcqSpecSynthConfig config = Config({"HOST"});
    c.spoil(config);
    plogger::LogCapture log(Loggers());
    EXPECT_THROW(std::ignore = StartAcqSpecSynth(ctx_, config), base::Panic) << c.name;
    EXPECT_NE(log.Text().find("Error: Bad input"), std::string::npos) << c.name;
  }
}

// Giving up ends the process; nothing may be added before. A bound on the child's wait keeps a
// generator that does not give up from hanging the test (it then exits 0 and the test fails).
TEST_F(SynthTest, GivingUpEndsTheProcess) {
  // The generator needs a second thread. This style runs the test binary afresh for the child,
  // where a bare fork would carry over just the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An Add would exit with 3 instead of the expected 1, so a spec posted before giving up fails
  // the test.
  specs_->Refuse([](const dbs::AcqSpec&) -> bool { ::_exit(3); });
  // HOST alone would build, but VM has no counters and one empty mapping fails the whole build, so
  // the host specs made before it are not posted.
  EXPECT_EXIT(
      {
        LogToStderr();
        Handle h = StartAcqSpecSynth(ctx_, Config({"HOST", "VM"}));
        PassWaits(1, 5s);
        std::this_thread::sleep_for(60s);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "resources/counters list is empty for given resouce type .*Resource Type.*VM.*"
      "Error in generating acqSpecs");

  // With no providers and 3 retries, three waits of 5 s use up the polls and the next pass of the
  // loop gives up.
  providers_->Set({});
  EXPECT_EXIT(
      {
        LogToStderr();
        AcqSpecSynthConfig c = Config({"HOST"});
        c.ProviderManagerRetries = 3;
        Handle h = StartAcqSpecSynth(ctx_, c);
        PassWaits(3, 5s);
        std::this_thread::sleep_for(60s);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "Cancelling AcqSpecSynthesis experiment. Did not receive providers in a timely manner");
}

}  // namespace
}  // namespace peldor::synthesis
