#include "healthmonitor/healthmonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/sync/chan.h"
#include "healthmonitor/logger.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"
#include "testing/failing_data_access.h"

namespace peldor::healthmonitor {
namespace {

using namespace std::chrono_literals;
const std::string kH(pcommon::HealthStatus_HEALTHY);
const std::string kU(pcommon::HealthStatus_UNHEALTHY);
// The answer that makes the scripted datastore panic instead.
const std::string kPanic = "panic";

// A datastore whose every GetHealth call announces itself and waits for the test's answer.
class ScriptedDatastore final : public dataaccesstest::FailingDataAccess {
 public:
  pcommon::HealthStatus GetHealth() override {
    ++calls;
    called.Send(base::Context::Background(), calls.load());
    auto got = answers.Recv(base::Context::Background());
    ++returned;
    if (!got.ok()) return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
    if (*got.item == kPanic) throw base::Panic("the datastore broke");
    return *got.item;
  }
  base::Error CloseDBs() override { return {}; }

  std::atomic<int> calls{0};
  std::atomic<int> returned{0};
  base::Chan<int> called{16};
  base::Chan<std::string> answers{0};
};

class HealthMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plogger::ResetForTesting({log_, log_, &clock_});
    Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger());
    std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background());
  }
  void TearDown() override {
    cancel_();
    // A query still waiting for its answer ends, which dropping the monitor waits for.
    store_->answers.Close();
    monitor_.reset();
    plogger::ResetForTesting();
  }

  std::shared_ptr<Interface>& StartMonitor(base::Duration timeout = 10s) {
    Config config;
    config.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
    config.Datastore = store_;
    config.clock = &clock_;
    config.SampleInterval = 30s;
    config.Timeout = timeout;
    monitor_ = Start(ctx_, config);
    return monitor_;
  }

  // Waits until the round before has ended, then starts the next sampling round and waits
  // until it asks the datastore. Only the tick stays pending between rounds; a round adds its
  // time-out before it asks.
  void NextRound() {
    clock_.BlockUntilPendingAtMost(1);
    clock_.BlockUntilPending(1);
    clock_.Advance(30s);
    AwaitQuery();
  }

  // Waits until the datastore is asked.
  void AwaitQuery() {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 30s);
    ASSERT_TRUE(store_->called.Recv(ctx).ok()) << log_->Text();
    cancel();
  }

  base::FakeClock clock_;
  std::shared_ptr<plogger::MemoryWriteSyncer> log_ = std::make_shared<plogger::MemoryWriteSyncer>();
  std::shared_ptr<ScriptedDatastore> store_ = std::make_shared<ScriptedDatastore>();
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::shared_ptr<Interface> monitor_;
};

TEST_F(HealthMonitorTest, TurnsUnhealthyAfterFiveUnhealthySamplesAndBackOnOneHealthy) {
  auto& monitor = StartMonitor();
  EXPECT_EQ(monitor->GetHealth(), kH);
  // The status read when round i starts reflects the rounds before it.
  const struct {
    std::string sample;
    std::string before;
  } rounds[] = {{kU, kH}, {kU, kH}, {kU, kH}, {kU, kH}, {kU, kH}, {kH, kU},
                {kU, kH}, {kU, kH}, {kU, kH}, {kU, kH}, {kU, kH}};
  for (const auto& r : rounds) {
    NextRound();
    EXPECT_EQ(monitor->GetHealth(), r.before);
    store_->answers.Send(base::Context::Background(), r.sample);
  }
  NextRound();
  EXPECT_EQ(monitor->GetHealth(), kU);
}

TEST_F(HealthMonitorTest, HangingDatastoreHoldsOneQueryAndGivesUnhealthySamples) {
  auto& monitor = StartMonitor();
  NextRound();
  for (int round = 0; round < 20; ++round) {
    clock_.BlockUntilPending(2);  // the round waits on its time-out beside the next tick
    clock_.Advance(10s);          // the time-out passes
    clock_.BlockUntilPending(1);
    clock_.Advance(20s);  // the next tick
  }
  // Once the next round waits on its time-out, every earlier round has ended.
  clock_.BlockUntilPending(2);
  EXPECT_EQ(store_->calls.load(), 1);
  EXPECT_EQ(monitor->GetHealth(), kU);
  EXPECT_NE(log_->Text().find("datastore.GetHealth timed out"), std::string::npos);
}

// A datastore that answers every query 31 s after it was asked, with the default 30 s time-out
// and interval: each round finds the earlier query still running, waits for it to end, drops its
// (healthy) answer and asks anew, which again answers too late. So every sample is unhealthy,
// and so is the status once the window is whole; the datastore never has two queries at once.
TEST_F(HealthMonitorTest, ADatastoreThatAlwaysAnswersLateGivesOnlyUnhealthySamples) {
  auto& monitor = StartMonitor(30s);
  NextRound();
  for (int round = 1; round <= 8; ++round) {
    // Round `round` started at 30 s times `round` and asked `round` - 1 s after that.
    const auto askedAfterStart = std::chrono::seconds(round - 1);
    clock_.BlockUntilPending(2);            // the round waits on its time-out beside the next tick
    clock_.Advance(30s - askedAfterStart);  // its time-out passes, and the next round starts
    clock_.BlockUntilPending(2);            // the next round's time-out and tick: this one ended
    EXPECT_EQ(monitor->GetHealth(), round < 5 ? kH : kU) << "after round " << round;
    clock_.Advance(1s + askedAfterStart);  // 31 s after the query was asked
    store_->answers.Send(base::Context::Background(), kH);
    ASSERT_NO_FATAL_FAILURE(AwaitQuery()) << "round " << round + 1 << " asks anew";
    ASSERT_EQ(store_->calls.load(), round + 1);
    EXPECT_EQ(store_->returned.load(), round) << "the earlier query ended before the next";
  }
}

// An answer that comes after its round's time-out, before the next round, is not the next
// round's sample either: that round asks the datastore again.
TEST_F(HealthMonitorTest, AnAnswerAfterTheTimeOutIsNotTheNextRoundsSample) {
  auto& monitor = StartMonitor();
  NextRound();
  for (int round = 1; round <= 6; ++round) {
    if (round > 1) {
      clock_.Advance(19s);  // onto the next tick
      ASSERT_NO_FATAL_FAILURE(AwaitQuery()) << "round " << round << " asks anew";
    }
    EXPECT_EQ(store_->calls.load(), round);
    EXPECT_EQ(monitor->GetHealth(), round <= 5 ? kH : kU) << "at round " << round;
    clock_.BlockUntilPending(2);  // the round waits on its time-out beside the next tick
    clock_.Advance(10s);          // the time-out passes
    clock_.Advance(1s);
    store_->answers.Send(base::Context::Background(), kH);
  }
}

// A query that panics gives no answer: its sample is decided by the time-out, unhealthy, with the
// time-out's record.
TEST_F(HealthMonitorTest, APanickingQueryGivesAnUnhealthySampleAtTheTimeOut) {
  auto& monitor = StartMonitor();
  auto count = [&](std::string_view text) {
    int n = 0;
    const std::string all = log_->Text();
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  auto waitFor = [&](std::string_view text, int n) {
    base::Time deadline = base::SystemClock().Now() + std::chrono::seconds(60);
    while (count(text) < n && base::SystemClock().Now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count(text) == n;
  };
  const std::string panicked =
      "datastore.GetHealth panicked. Setting the health status as UNHEALTHY";
  const std::string timedOut = "datastore.GetHealth timed out";
  NextRound();
  for (int round = 1; round <= 5; ++round) {
    if (round > 1) {
      // The time-out took 10 s of the round's 30: the next tick is 20 s on. Moving exactly onto
      // it keeps the next round's time-out from passing in the same move.
      clock_.BlockUntilPendingAtMost(1);
      clock_.Advance(20s);
      auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 30s);
      ASSERT_TRUE(store_->called.Recv(ctx).ok()) << log_->Text();
      cancel();
    }
    EXPECT_EQ(monitor->GetHealth(), kH);
    store_->answers.Send(base::Context::Background(), kPanic);
    ASSERT_TRUE(waitFor(panicked, round)) << log_->Text();
    clock_.BlockUntilPending(2);  // the round still waits on its time-out beside the next tick
    EXPECT_EQ(count(timedOut), round - 1) << "no sample before the time-out";
    clock_.Advance(10s);
    ASSERT_TRUE(waitFor(timedOut, round)) << log_->Text();
  }
  // The fifth sample makes the window whole, and all of it unhealthy.
  base::Time deadline = base::SystemClock().Now() + std::chrono::seconds(60);
  while (monitor->GetHealth() != kU && base::SystemClock().Now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(monitor->GetHealth(), kU);
}

// The owner may tear down the clock, the loggers and the datastore right after dropping the
// monitor, so its task and a query still running must have ended by then, even while the
// monitor's context lives on.
TEST_F(HealthMonitorTest, DroppingTheMonitorEndsItsTaskAndWaitsForTheQuery) {
  auto& monitor = StartMonitor();
  NextRound();
  clock_.BlockUntilPending(2);  // the round waits on its time-out beside the next tick
  int returnedWhenDropped = -1;
  std::jthread dropper([&] {
    monitor.reset();
    returnedWhenDropped = store_->returned.load();
  });
  // The task ends first; the query is still waiting for its answer.
  base::Time deadline = base::SystemClock().Now() + std::chrono::seconds(60);
  while (log_->Text().find("Shutting down Health Monitor") == std::string::npos &&
         base::SystemClock().Now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  store_->answers.Send(base::Context::Background(), kH);
  dropper.join();
  EXPECT_EQ(returnedWhenDropped, 1);
  EXPECT_FALSE(ctx_.IsDone());
  EXPECT_NE(log_->Text().find("Shutting down Health Monitor"), std::string::npos);
  EXPECT_EQ(log_->Text().find("datastore.GetHealth timed out"), std::string::npos);
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
}

TEST(GatewayHealthMonitor, IsAlwaysHealthyAndAsksNothing) {
  auto store = std::make_shared<ScriptedDatastore>();
  Config config;
  config.IsGateway = true;
  config.Datastore = store;
  auto monitor = Start(base::Context::Background(), config);
  EXPECT_EQ(monitor->GetHealth(), kH);
  EXPECT_EQ(store->calls.load(), 0);
}

TEST(HealthMonitorStart, RefusesAMissingDatastore) {
  Config config;
  config.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  EXPECT_THROW(Start(base::Context::Background(), config), base::Panic);
}

}  // namespace
}  // namespace peldor::healthmonitor
