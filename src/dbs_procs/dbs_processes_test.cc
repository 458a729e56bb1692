// The partition-drop task against a store stand-in on a fake clock: its waits, rounds that drop
// every expired partition, failed drops and panics that wait the default, shutdown.
#include "dbs_procs/dbs_processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "base/clock/clock.h"
#include "base/errors/panic.h"
#include "base/metrics/registry.h"
#include "dbs_procs/logger.h"
#include "plogger/core.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"

namespace peldor::dbsprocs {
namespace {

using namespace std::chrono_literals;

// Partitions as their exclusive ends under a retention, on the test's clock. Drops can be made
// to fail or to panic. Every call is recorded so the test can wait for the task.
class FakeTsdb final : public TsdbInterface {
 public:
  FakeTsdb(base::Clock& clock, int64_t retention) : clock_(clock), retention_(retention) {}

  // Ends must be added oldest first: nothing sorts them, and only the front one is ever timed or
  // dropped.
  void Add(int64_t endExSec) {
    std::lock_guard lock(mu_);
    ends_.push_back(endExSec);
  }
  // A drop that is made to fail leaves its partition in the queue, so a later round can still drop
  // it.
  void FailNextDrops(int n, bool panic = false) {
    std::lock_guard lock(mu_);
    failures_ = n;
    panic_ = panic;
  }

  // The answer is end plus retention minus now: with a retention of 3600, an end 3480 seconds ago
  // gives 120. The ask is counted before the task has the answer, so a test that has seen it can't
  // yet assume that the round is over.
  timeToDropPartition GetTimeToDropPartitionSecs() override {
    std::lock_guard lock(mu_);
    ++asks_;
    cv_.notify_all();
    if (ends_.empty()) return {};
    return {ends_.front() + retention_ - base::UnixSeconds(clock_.Now()), this};
  }
  base::Error DropPartitionsIfExpired(tsdbTableHandle handle) override {
    std::unique_lock lock(mu_);
    EXPECT_EQ(handle, this);
    if (failures_ > 0) {
      --failures_;
      if (panic_) {
        lock.unlock();
        throw base::Panic(base::Error::New("drop panicked"));
      }
      return base::Error::New("connection lost");
    }
    // Zero seconds left counts as expired. A front partition with time left stays, and the call
    // still succeeds.
    if (!ends_.empty() && ends_.front() + retention_ - base::UnixSeconds(clock_.Now()) <= 0) {
      dropped_.push_back(ends_.front());
      ends_.pop_front();
    }
    return {};
  }

  // Waits until the task has asked for the time to drop `n` times in all.
  void WaitAsks(int n) {
    // The count is compared with >=, so asks made before the wait began are not missed.
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return asks_ >= n; });
  }
  int Asks() {
    std::lock_guard lock(mu_);
    return asks_;
  }
  std::deque<int64_t> Dropped() {
    std::lock_guard lock(mu_);
    return dropped_;
  }

 private:
  base::Clock& clock_;
  const int64_t retention_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int64_t> ends_;
  std::deque<int64_t> dropped_;
  // Counts from construction and is never reset, so the numbers given to WaitAsks are running
  // totals over all rounds.
  int asks_ = 0;
  int failures_ = 0;
  bool panic_ = false;
};

// Catches the package's records from debug level up while it lives. Create it before the task
// starts, or the "Started" record goes elsewhere.
class LogCapture {
 public:
  LogCapture() {
    auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
    plogger::Plogger lg = plogger::NewLogger(level, {{sink_, level}}, base::SystemClock());
    Loggers().Set(lg, plogger::FormattedLogger(lg));
  }
  // Installs plogger's own loggers, not the ones that were set before the capture.
  ~LogCapture() { Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger()); }
  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
};

// Runs one task on a fake clock, with a store whose retention is 3600 seconds. The task is given
// the address of clock_ and a callback that captures the fixture, so TearDown cancels and joins it
// before the members are destroyed.
class DbsProcessesTest : public ::testing::Test {
 protected:
  std::shared_ptr<DbsProcesses> StartTask(int64_t waitSecs) {
    auto [p, err] = Start(ctx_, Config{.ActionOnPanic = [this] { ++panics_; },
                                       .Tsdb = tsdb_,
                                       .tsdbDefaultDropPartWaitSecs = waitSecs,
                                       .Clock = &clock_});
    EXPECT_FALSE(err);
    // The fixture keeps a reference of its own, so the task lives until TearDown even if the test
    // ignores the result.
    task_ = p;
    return p;
  }
  void TearDown() override {
    cancel_();
    if (task_) {
      EXPECT_TRUE(task_->joinShutdownChan.Wait());
    }
  }
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }
  // Lets the task's timer ring after `d`, then waits for the round it starts.
  void AdvanceAndWaitRound(base::Duration d, int asksAfter) {
    clock_.Advance(d);
    tsdb_->WaitAsks(asksAfter);
    // The ask is counted in the middle of a round; the timer being armed again shows that the
    // drops and counters of that round are done.
    clock_.BlockUntilPending(1);
  }

  // Declared before tsdb_, whose initializer takes a reference to it.
  base::FakeClock clock_;
  std::shared_ptr<FakeTsdb> tsdb_ = std::make_shared<FakeTsdb>(clock_, 3600);
  std::pair<base::Context, base::CancelFunc> ctxCancel_ =
      base::WithCancel(base::Context::Background());
  base::Context& ctx_ = ctxCancel_.first;
  base::CancelFunc& cancel_ = ctxCancel_.second;
  std::shared_ptr<DbsProcesses> task_;
  std::atomic<int> panics_{0};
};

// A wait of 0 is replaced by 57 seconds, while 5 is kept. For 0, advancing 56 seconds starts no
// round and one more second brings the second ask.
TEST_F(DbsProcessesTest, WithNoPartitionItWakesEveryDefaultWait) {
  struct Case {
    int64_t given, used;
  } cases[] = {{0, 57}, {5, 5}};
  for (const Case& c : cases) {
    // A new store starts the ask count at zero again. It is put in tsdb_ because
    // AdvanceAndWaitRound waits on that member.
    tsdb_ = std::make_shared<FakeTsdb>(clock_, 3600);
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    auto [p, err] = Start(ctx, Config{.ActionOnPanic = [] {},
                                      .Tsdb = tsdb_,
                                      .tsdbDefaultDropPartWaitSecs = c.given,
                                      .Clock = &clock_});
    EXPECT_EQ(p->cfg.tsdbDefaultDropPartWaitSecs, c.used);
    tsdb_->WaitAsks(1);
    clock_.BlockUntilPending(1);
    clock_.Advance(std::chrono::seconds(c.used - 1));
    EXPECT_EQ(tsdb_->Asks(), 1);  // the alarm has not rung, so no round ran
    AdvanceAndWaitRound(1s, 2);
    // One for the round at start and one for the round at the alarm.
    EXPECT_EQ(p->tele->cntTsdbPartNone.load(), 2);
    cancel();
    // Joined before the next case, since both use clock_ and a leftover timer would satisfy
    // BlockUntilPending(1) too early.
    EXPECT_TRUE(p->joinShutdownChan.Wait());
  }
}

// Calls Start directly because StartTask would keep a second reference in task_, and the reset
// below would then not release the last one.
TEST_F(DbsProcessesTest, DroppingTheRecordEndsTheTaskAndJoinsIt) {
  auto [p, err] = Start(ctx_, Config{.ActionOnPanic = [] {},
                                     .Tsdb = tsdb_,
                                     .tsdbDefaultDropPartWaitSecs = 5,
                                     .Clock = &clock_});
  tsdb_->WaitAsks(1);
  clock_.BlockUntilPending(1);
  base::DoneSignal ended = p->joinShutdownChan;
  p.reset();  // the caller's context is still live
  // Checked without waiting: the task must already have ended when the reset returns.
  EXPECT_TRUE(ended.IsClosed());
  EXPECT_FALSE(ctx_.Err());
}

// Asks run 1 at start, then 3 at 120 seconds and 5 at 7,320, because each of those rounds asks,
// drops and asks again.
TEST_F(DbsProcessesTest, ItSleepsUntilTheOldestExpiresThenUntilTheNext) {
  // Expiring in 120 and 7,320 seconds.
  tsdb_->Add(Now() + 120 - 3600);
  tsdb_->Add(Now() + 7320 - 3600);
  auto p = StartTask(0);
  tsdb_->WaitAsks(1);
  clock_.BlockUntilPending(1);
  clock_.Advance(119s);
  EXPECT_TRUE(tsdb_->Dropped().empty());
  AdvanceAndWaitRound(1s, 3);  // ask, drop, ask again
  EXPECT_EQ(tsdb_->Dropped().size(), 1u);
  clock_.Advance(7199s);
  EXPECT_EQ(tsdb_->Dropped().size(), 1u);
  AdvanceAndWaitRound(1s, 5);
  EXPECT_EQ(tsdb_->Dropped().size(), 2u);
  EXPECT_EQ(p->tele->cntTsdbPartExpired.load(), 2);
  // The asks that found time left: the first with 120 seconds and the third with 7,200. The fifth
  // found no partition.
  EXPECT_EQ(p->tele->cntTsdbPartCurrent.load(), 2);
}

// With a retention of 3600 the four ends have -5400, -1400, 0 and 3700 seconds left, so three are
// dropped and the fourth ask ends the round.
TEST_F(DbsProcessesTest, OneRoundDropsEveryExpiredPartitionOldestFirst) {
  LogCapture logs;
  for (int64_t end : {Now() - 9000, Now() - 5000, Now() - 3600, Now() + 100}) tsdb_->Add(end);
  auto p = StartTask(0);
  tsdb_->WaitAsks(4);
  clock_.BlockUntilPending(1);
  EXPECT_EQ(tsdb_->Dropped(), (std::deque<int64_t>{Now() - 9000, Now() - 5000, Now() - 3600}));
  EXPECT_EQ(p->tele->cntTsdbPartExpired.load(), 3);
  EXPECT_EQ(p->tele->cntTsdbPartCurrent.load(), 1);

  cancel_();
  // The join comes before the log is read, so that the shutdown records are already in it.
  EXPECT_TRUE(p->joinShutdownChan.Wait());
  const std::string text = logs.Text();
  const size_t started =
      text.find(R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "Status": "Started"})");
  const size_t stopping = text.find(
      R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "Status": "shutting-down", "msg": "Cancellation <-ctx.Done() received"})");
  const size_t stopped =
      text.find(R"(dbs-processes	{"Peldor": "MVP", "Status": "shutting-down"})");
  EXPECT_NE(started, std::string::npos) << text;
  EXPECT_NE(stopping, std::string::npos) << text;
  EXPECT_NE(stopped, std::string::npos) << text;
  EXPECT_LT(started, stopping);
  EXPECT_LT(stopping, stopped);
  EXPECT_EQ(clock_.PendingAlarms(), 0u);  // the timer was stopped
}

// The first round asks once, fails and sleeps 30 seconds. The next asks, drops and asks again,
// which makes 3.
TEST_F(DbsProcessesTest, AFailedDropEndsTheRoundAndWaitsTheDefault) {
  LogCapture logs;
  tsdb_->Add(Now() - 3600);
  tsdb_->FailNextDrops(1);
  StartTask(30);
  tsdb_->WaitAsks(1);
  // WaitAsks(1) returns before the drop is tried; only the armed timer shows that the failure has
  // been handled.
  clock_.BlockUntilPending(1);
  EXPECT_EQ(tsdb_->Asks(), 1);  // no second attempt in the same round
  EXPECT_TRUE(tsdb_->Dropped().empty());
  EXPECT_NE(
      logs.Text().find(
          R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "msg": "DropPartitionsIfExpired() failed", "error": "connection lost"})"),
      std::string::npos)
      << logs.Text();
  clock_.Advance(29s);
  EXPECT_EQ(tsdb_->Asks(), 1);
  AdvanceAndWaitRound(1s, 3);
  EXPECT_EQ(tsdb_->Dropped().size(), 1u);
}

// Follows the same schedule as a returned error, but the failure is thrown: the panic action runs
// once and the task lives on to drop the partition 30 seconds later.
TEST_F(DbsProcessesTest, APanicInARoundIsRecoveredAndTheDefaultWaitApplies) {
  tsdb_->Add(Now() - 3600);
  tsdb_->FailNextDrops(1, /*panic=*/true);
  StartTask(30);
  tsdb_->WaitAsks(1);
  clock_.BlockUntilPending(1);
  EXPECT_EQ(panics_.load(), 1);
  AdvanceAndWaitRound(30s, 3);
  EXPECT_EQ(tsdb_->Dropped().size(), 1u);
}

// Start reports these by throwing, not through its returned error. Each of the configs lacks one
// thing: the store, the panic action or the clock.
TEST_F(DbsProcessesTest, MissingPartsAreBadParameters) {
  const Config bad[] = {
      Config{.ActionOnPanic = [] {}, .Tsdb = nullptr},
      Config{.ActionOnPanic = nullptr, .Tsdb = tsdb_},
      Config{.ActionOnPanic = [] {}, .Tsdb = tsdb_, .Clock = nullptr},
  };
  for (const Config& cfg : bad) {
    try {
      std::ignore = Start(ctx_, cfg);
      ADD_FAILURE() << "no panic";
    } catch (const base::Panic& p) {
      EXPECT_EQ(p.Text(), "Error: Bad parameters");
    }
  }
}

// Gauges are looked up by exact name in the default registry once a task has been started.
TEST_F(DbsProcessesTest, GaugesAreRegistered) {
  StartTask(0);
  for (const char* name : {"dbs_procs:tsdb:parts:none", "dbs_procs:tsdb:parts:current",
                           "dbs_procs:tsdb:parts:expired", "dbs_procs:tsdb:parts:anamoly"}) {
    EXPECT_TRUE(base::metrics::DefaultRegistry().Lookup(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace peldor::dbsprocs
