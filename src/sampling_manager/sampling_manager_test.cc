// The manager through its start function, over a fake clock, a fake query controller holding
// real query specs, a fake pool of scripted providers and a recording stats controller.
#include "sampling_manager/sampling_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "plogger/log_capture.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/progress.h"
#include "sampling_manager/sampling_fakes_test_util.h"
#include "testing/eventually.h"
#include "testing/late_clock.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::sampling_manager {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testutil::FakePool;
using testutil::FakeQueryController;
using testutil::FakeStatsController;
using testutil::MakeSpec;
using testutil::ProviderError;
using testutil::ScriptedProvider;
using testutil::specPtr;

const pcommon::RsrcId kHostA{"HOST", "host-1", "moid"};
const pcommon::RsrcId kHostB{"HOST", "host-2", "moid"};
const pcommon::RsrcId kUnpooled{"HOST", "host-3", "moid"};
constexpr const char* kQueryNotFound = "com.tuvora.stats.queryNotFound";

base::Result<statsprovider::ExecuteResult> Sampled(const statsprovider::QueryID& query) {
  statsprovider::ExecuteResult r;
  r.Query = query;
  r.Snapshots.push_back(
      {{{"@self", "HOST", "moid", "host-1"}}, {{.Chandle = 10, .Value = 1, .CID = {}}}});
  return {std::move(r), {}};
}

base::Result<statsprovider::ExecuteResult> Failed(std::string type = "OtherError") {
  return {{}, ProviderError(std::move(type))};
}

class SamplingManagerTest : public ::testing::Test {
 protected:
  ~SamplingManagerTest() override {
    cancel();
    handle = {};
  }

  // The manager runs on `on` when given, else on `clock`; `on` must follow `clock`'s time.
  void Start(base::Clock* on = nullptr, std::size_t maxThreads = 0) {
    handle =
        sampling_manager::Start(ctx, {.ActionOnPanic = util::recoverable::OnPanicRecoverSilently,
                                      .QueryCntlr = controller,
                                      .ProPool = pool,
                                      .StatsCntlr = stats,
                                      .Clock = on != nullptr ? on : &clock,
                                      .MaxThreads = maxThreads});
    clock.BlockUntilPending(1);  // the scheduler waits for the start of the next second
  }

  std::shared_ptr<ScriptedProvider> Provide(const pcommon::RsrcId& rid,
                                            ScriptedProvider::Script script) {
    auto provider = std::make_shared<ScriptedProvider>(clock, std::move(script));
    pool->Serve(rid, provider);
    return provider;
  }

  // Answers every call with a sample at once.
  std::shared_ptr<ScriptedProvider> ProvideSamples(const pcommon::RsrcId& rid) {
    return Provide(
        rid, [](const base::Context&, const statsprovider::QueryID& q) { return Sampled(q); });
  }

  // Holds every call until `opened` is ready, then answers it with a sample.
  std::shared_ptr<ScriptedProvider> ProvideHeldUntil(const pcommon::RsrcId& rid,
                                                     std::shared_future<void> opened) {
    return Provide(rid, [opened](const base::Context&, const statsprovider::QueryID& q) {
      opened.wait();
      return Sampled(q);
    });
  }

  // A spec due at `second` of the minute.
  specPtr Due(const pcommon::RsrcId& provider, int64_t interval, int64_t second,
              std::string query = "q-1") {
    specPtr spec = MakeSpec(provider, interval, std::move(query));
    controller->Add(spec, second);
    return spec;
  }

  int64_t SecondOfMinute() const { return base::UnixSeconds(clock.Now()) % 60; }
  int64_t NextSecond() const { return (SecondOfMinute() + 1) % 60; }

  // Moves the clock one second and returns once the scheduler has asked for that second's specs.
  void Tick() {
    const std::size_t asked = controller->Offsets().size();
    clock.Advance(1s);
    ASSERT_TRUE(Eventually([&] { return controller->Offsets().size() > asked; }));
  }

  std::size_t Lines(std::string_view message) const {
    return testing::LinesOf(log.Text(), "\t" + std::string(message) + "\t").size();
  }

  // Every execution begun has ended, and the query is either done or parked until its next
  // retry: its alarm and the ticker's are the only ones pending, and no execution began while
  // they were counted, as a running execution's time-out is an alarm too.
  bool Settled(const specPtr& spec) const {
    const std::size_t begun = Lines("Executing query");
    const std::size_t ended = Lines("Query Failed, retry again") + Lines("QueryNotFound") +
                              Lines("Provider is not available") + stats->Posts().size();
    if (begun != ended) return false;
    if (!spec->IsExecuting()) return true;
    return clock.PendingAlarms() == 2 && Lines("Executing query") == begun;
  }

  // Ticks, each once the query has settled, until `done` holds.
  void RunUntil(const specPtr& spec, const std::function<bool()>& done) {
    for (int second = 0; second < 1000; ++second) {
      ASSERT_TRUE(Eventually([&] { return Settled(spec); })) << log.Text();
      if (done()) return;
      Tick();
    }
    FAIL() << "not done after 1000 s";
  }

  plogger::LogCapture log{Loggers()};
  base::FakeClock clock;
  std::shared_ptr<FakeQueryController> controller = std::make_shared<FakeQueryController>();
  std::shared_ptr<FakePool> pool = std::make_shared<FakePool>();
  std::shared_ptr<FakeStatsController> stats = std::make_shared<FakeStatsController>();
  base::Context ctx;
  base::CancelFunc cancel = [this] {
    auto [c, f] = base::WithCancel(base::Context::Background());
    ctx = c;
    return f;
  }();
  Handle handle;
};

TEST_F(SamplingManagerTest, ExecutesAQueryAtEachOfItsDueSecondsOnly) {
  auto provider = ProvideSamples(kHostA);
  const specPtr spec = Due(kHostA, 12, 5);
  Start();
  std::size_t due = 0;
  for (int second = 0; second < 130; ++second) {
    Tick();
    if (SecondOfMinute() % 12 == 5) ++due;
    ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
  }
  std::vector<int64_t> seconds;
  for (base::Time t : provider->Calls()) seconds.push_back(base::UnixSeconds(t) % 60);
  EXPECT_EQ(seconds.size(), due);
  for (int64_t s : seconds) EXPECT_TRUE(s == 5 || s == 17 || s == 29 || s == 41 || s == 53) << s;
  EXPECT_EQ(stats->Posts().size(), seconds.size());
  EXPECT_EQ(stats->Posts()[0].first, kHostA);
  EXPECT_EQ(stats->Posts()[0].second.Query.str(), "q-1");
  for (propool::usage::ProviderProxyUsage u : pool->Usages()) {
    EXPECT_EQ(u, propool::usage::SamplingManager);
  }
}

TEST_F(SamplingManagerTest, LateAndMergedTicksLoseNoDueSecond) {
  ProvideSamples(kHostA);
  struct Schedule {
    int64_t interval;
    int64_t offsets;  // one spec at each offset below this
  };
  std::map<std::string, std::pair<int64_t, int64_t>> dueBy;  // query: interval, offset
  std::vector<specPtr> specs;
  for (const Schedule& schedule : {Schedule{60, 60}, Schedule{20, 20}, Schedule{10, 10}}) {
    for (int64_t offset = 0; offset < schedule.offsets; ++offset) {
      const std::string query =
          "q-" + std::to_string(schedule.interval) + "-" + std::to_string(offset);
      specs.push_back(Due(kHostA, schedule.interval, offset, query));
      dueBy[query] = {schedule.interval, offset};
    }
  }
  testing::LateClock late(clock, /*upTo=*/1s);  // the scheduler's alarms, not the deadlines
  const int64_t inProgress = ReadProgress().executionsInProgress;
  Start(&late);
  const int64_t first = base::UnixSeconds(late.LastRing());
  // Waits until every second up to the one `at` fell in has been asked for and every query
  // handed out has ended. The ticks start at a whole second and are due a second apart, so no
  // two of them, however late (up to 2 s), fall in the same second: the wait ends only once the
  // scheduler has taken the tick.
  int64_t asked = 0;
  auto settle = [&](base::Time at) {
    asked = base::UnixSeconds(at) - first + 1;
    ASSERT_TRUE(Eventually([&] {
      return static_cast<int64_t>(controller->Offsets().size()) == asked;
    })) << controller->Offsets().size()
        << " seconds asked, " << asked << " due";
    for (const specPtr& spec : specs) {
      ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
    }
    // A reader of the counts learns which seconds they cover, and that none of their executions
    // is still under way.
    ASSERT_TRUE(Eventually([&] {
      const Progress p = ReadProgress();
      return p.lastSecondHandled == base::UnixSeconds(at) && p.executionsInProgress == inProgress;
    })) << ReadProgress().lastSecondHandled
        << " handled last, " << base::UnixSeconds(at) << " due";
  };
  // Rings the scheduler's pending alarm.
  auto ring = [&] {
    const base::Time at = late.LastRing();
    clock.Set(at);
    return at;
  };
  settle(ring());
  ASSERT_FALSE(HasFatalFailure());
  // The lateness of the ticks' alarms, up to 1.5 s: late ticks cross into the next second, or
  // past the next tick's time, which is then skipped.
  const base::Duration lateness[] = {0ms,  300ms, 999ms,  1s,  1500ms, 0ms,   1200ms,
                                     50ms, 700ms, 1499ms, 0ms, 0ms,    400ms, 1001ms};
  for (int step = 0; step < 200 && !HasFatalFailure(); ++step) {
    late.Delay({lateness[step % std::size(lateness)]});
    if (step % 9 != 4) {
      settle(ring());
      continue;
    }
    // Three ticks while the scheduler is busy with the first: the second waits in the ticker's
    // channel, the third is dropped and its seconds come with the next tick.
    controller->HoldNextAsk();
    ring();
    controller->WaitHeld();
    const base::Time kept = ring();
    ring();
    controller->Release();
    settle(kept);
  }
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<int64_t> offsets = controller->Offsets();
  ASSERT_EQ(static_cast<int64_t>(offsets.size()), asked);
  for (int64_t i = 0; i < asked; ++i) ASSERT_EQ(offsets[i], (first + i) % 60) << i;
  std::map<std::string, int64_t> executed;
  for (const auto& post : stats->Posts()) ++executed[post.second.Query.str()];
  for (const auto& [query, due] : dueBy) {
    int64_t expected = 0;
    for (int64_t second = first; second < first + asked; ++second) {
      if (second % due.first == due.second) ++expected;
    }
    EXPECT_EQ(executed[query], expected) << query;
  }
}

TEST_F(SamplingManagerTest, AnExecutionLongerThanTheIntervalSkipsTheSecondsItSpans) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  int calls = 0;
  auto provider = Provide(kHostA, [&](const base::Context&, const statsprovider::QueryID& q) {
    if (++calls == 1) opened.wait();
    return Sampled(q);
  });
  const specPtr spec = Due(kHostA, 12, 5);
  Start();
  while (SecondOfMinute() != 5) Tick();
  ASSERT_TRUE(Eventually([&] { return provider->Calls().size() == 1; }));
  while (SecondOfMinute() != 35) Tick();  // 17 and 29 fall during the execution
  gate.set_value();
  ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
  while (SecondOfMinute() != 42) {
    Tick();
    ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
  }
  const std::vector<base::Time> executed = provider->Calls();
  ASSERT_EQ(executed.size(), 2u);
  EXPECT_EQ(base::UnixSeconds(executed[0]) % 60, 5);
  EXPECT_EQ(base::UnixSeconds(executed[1]) % 60, 41);
}

TEST_F(SamplingManagerTest, SlowFailuresAreGivenUpAtTheSeventhRetry) {
  testing::MetricDeltas deltas({"sm:queries_execeeding_TTL_count", "sm:queries_retry_count"});
  auto provider = Provide(kHostA, [&](const base::Context&, const statsprovider::QueryID&) {
    clock.Advance(40s);
    return Failed();
  });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  RunUntil(spec, [&] { return !controller->Broken().empty(); });

  EXPECT_EQ(provider->Calls().size(), 8u);  // the first execution and seven retries
  EXPECT_EQ(Lines("Retry stats"), 7u);
  ASSERT_EQ(controller->Broken().size(), 1u);
  EXPECT_EQ(controller->Broken()[0].first, kHostA);
  EXPECT_EQ(controller->Broken()[0].second.str(), "q-1");
  EXPECT_EQ(Lines("Bad Query"), 1u);
  EXPECT_EQ(deltas.Delta("sm:queries_execeeding_TTL_count"), 1);
  EXPECT_EQ(deltas.Delta("sm:queries_retry_count"), 1);
  EXPECT_FALSE(spec->IsExecuting());
  const std::string text = log.Text();
  EXPECT_NE(testing::LineOf(text, "\tOutstandingRetry\t").find(R"("Increment": 1)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("Decrement": 0)"), std::string::npos) << text;
}

TEST_F(SamplingManagerTest, InstantFailuresAreRetriedEightTimes) {
  auto provider =
      Provide(kHostA, [](const base::Context&, const statsprovider::QueryID&) { return Failed(); });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  RunUntil(spec, [&] { return !controller->Broken().empty(); });
  EXPECT_EQ(provider->Calls().size(), 9u);
  EXPECT_EQ(controller->Broken().size(), 1u);
  // The waits: 5, 5, 10, 20, 40, 80, 160 and 320 seconds.
  const std::vector<base::Time> calls = provider->Calls();
  const int64_t waits[] = {5, 5, 10, 20, 40, 80, 160, 320};
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(base::UnixSeconds(calls[i]) - base::UnixSeconds(calls[i - 1]), waits[i - 1]) << i;
  }
}

TEST_F(SamplingManagerTest, AQueryNotFoundOnRetryIsReportedBrokenAtOnce) {
  testing::MetricDeltas deltas({"sm:queries_not_found_count", "sm:queries_retry_count"});
  int calls = 0;
  auto provider = Provide(kHostA, [&](const base::Context&, const statsprovider::QueryID&) {
    return ++calls == 1 ? Failed("SomethingElse") : Failed(kQueryNotFound);
  });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  RunUntil(spec, [&] { return !controller->Broken().empty(); });
  for (int second = 0; second < 20; ++second) Tick();
  ASSERT_TRUE(Eventually([&] { return Settled(spec); }));

  EXPECT_EQ(provider->Calls().size(), 2u);
  EXPECT_EQ(controller->Broken().size(), 1u);
  EXPECT_EQ(Lines("QueryNotFound"), 1u);
  EXPECT_EQ(Lines("Retry ExecuteQuery Complete"), 1u);
  EXPECT_EQ(deltas.Delta("sm:queries_not_found_count"), 1);
  EXPECT_EQ(deltas.Delta("sm:queries_retry_count"), 1);
  EXPECT_FALSE(spec->IsExecuting());
}

TEST_F(SamplingManagerTest, AQueryNotFoundAtOnceIsNotRetried) {
  auto provider = Provide(kHostA, [](const base::Context&, const statsprovider::QueryID&) {
    return Failed(kQueryNotFound);
  });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  ASSERT_TRUE(Eventually([&] { return !controller->Broken().empty() && Settled(spec); }));
  EXPECT_EQ(provider->Calls().size(), 1u);
  EXPECT_EQ(Lines("OutstandingRetry"), 0u);
}

TEST_F(SamplingManagerTest, ARetryThatSucceedsPostsItsResult) {
  const int64_t inProgress = ReadProgress().executionsInProgress;
  int calls = 0;
  Provide(kHostA, [&](const base::Context&, const statsprovider::QueryID& q) {
    return ++calls == 1 ? Failed() : Sampled(q);
  });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  RunUntil(spec, [&] { return !stats->Posts().empty(); });
  EXPECT_EQ(Lines("Retry ExecuteQuery Complete"), 1u);
  EXPECT_EQ(stats->Posts().size(), 1u);
  EXPECT_TRUE(Eventually([&] { return ReadProgress().executionsInProgress == inProgress; }))
      << ReadProgress().executionsInProgress - inProgress << " in progress";
  EXPECT_TRUE(controller->Broken().empty());
  EXPECT_FALSE(spec->IsExecuting());
}

TEST_F(SamplingManagerTest, AResultThatCameWithAnErrorIsStillPosted) {
  Provide(kHostA, [](const base::Context&, const statsprovider::QueryID& q) {
    base::Result<statsprovider::ExecuteResult> r = Sampled(q);
    r.err = ProviderError("OtherError");
    return r;
  });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  ASSERT_TRUE(Eventually([&] { return stats->Posts().size() == 1 && Settled(spec); }));
  EXPECT_EQ(Lines("OutstandingRetry"), 0u);
}

TEST_F(SamplingManagerTest, ARefusedResultIsCountedAsASpill) {
  testing::MetricDeltas deltas({"sm:spill_post_data_count"});
  stats->refuse = true;
  ProvideSamples(kHostA);
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  ASSERT_TRUE(Eventually([&] { return Settled(spec) && !stats->Posts().empty(); }));
  EXPECT_EQ(Lines("Spill while posting data"), 1u);
  EXPECT_EQ(deltas.Delta("sm:spill_post_data_count"), 1);
  EXPECT_EQ(Lines("OutstandingRetry"), 0u);
}

TEST_F(SamplingManagerTest, AProviderWithoutProxyWaitsForItsNextDueSecond) {
  const specPtr spec = Due(kUnpooled, 10, NextSecond());
  Start();
  for (int second = 0; second < 11; ++second) {
    Tick();
    ASSERT_TRUE(Eventually([&] { return Settled(spec); }));
  }
  EXPECT_EQ(Lines("Provider is not available"), 2u);
  EXPECT_NE(
      testing::LineOf(log.Text(), "Provider is not available").find(R"("ProviderID": "host-3")"),
      std::string::npos);
  EXPECT_EQ(Lines("OutstandingRetry"), 0u);
}

TEST_F(SamplingManagerTest, CancellingDuringARetryWaitEndsTheLoop) {
  Provide(kHostA, [](const base::Context&, const statsprovider::QueryID&) { return Failed(); });
  const specPtr spec = Due(kHostA, 60, NextSecond());
  Start();
  Tick();
  ASSERT_TRUE(Eventually([&] { return Settled(spec) && Lines("OutstandingRetry") == 1; }));
  ASSERT_TRUE(spec->IsExecuting());
  cancel();
  ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
  EXPECT_EQ(Lines("Context cancelled"), 1u);
  const std::string text = log.Text();
  EXPECT_NE(text.find(R"("Decrement": 0)"), std::string::npos) << text;
  EXPECT_EQ(Lines("SamplingManager Process"), 1u);
}

TEST_F(SamplingManagerTest, QueriesWaitingForRetriesHoldNoThread) {
  testing::MetricDeltas deltas({"sm:queries_retry_count"});
  Provide(kHostA, [](const base::Context&, const statsprovider::QueryID&) { return Failed(); });
  auto b = ProvideSamples(kHostB);
  const int64_t first = NextSecond();
  std::vector<specPtr> retrying;
  for (int i = 0; i < 300; ++i) {
    retrying.push_back(Due(kHostA, 60, first, "q-" + std::to_string(i)));
  }
  Due(kHostB, 60, (first + 1) % 60, "q-b");
  Start();
  Tick();
  // Each of the 300 has counted its retry, so no execution's deadline is pending, and 300 alarms
  // wait beside the ticker's: all 300 wait for their retries.
  ASSERT_TRUE(Eventually([&] {
    return deltas.Delta("sm:queries_retry_count") == 300 && clock.PendingAlarms() == 301;
  })) << clock.PendingAlarms()
      << " alarms";
  Tick();
  ASSERT_TRUE(Eventually([&] { return b->Calls().size() == 1; }));
  EXPECT_EQ(base::UnixSeconds(b->Calls()[0]) % 60, (first + 1) % 60);
}

// A provider that holds every call of a hundred queries, as one whose every answer takes its full
// time-out would, holds up none of another provider's executions: each due query runs at once.
TEST_F(SamplingManagerTest, AProviderHoldingAHundredQueriesDelaysOnlyItsOwn) {
  std::promise<void> gate;
  auto a = ProvideHeldUntil(kHostA, gate.get_future().share());
  auto b = ProvideSamples(kHostB);
  constexpr std::size_t kHeld = 100;
  const int64_t first = NextSecond();
  std::vector<specPtr> held;
  for (std::size_t i = 0; i < kHeld; ++i) {
    held.push_back(Due(kHostA, 10, (first + i % 10) % 10, "q-" + std::to_string(i)));
  }
  const specPtr other = Due(kHostB, 10, (first + 5) % 10, "q-b");
  Start();
  std::vector<int64_t> otherDue;
  for (int second = 0; second < 30; ++second) {
    Tick();
    if (SecondOfMinute() % 10 == (first + 5) % 10) otherDue.push_back(SecondOfMinute());
    // Each second's due query of the other provider has been executed and posted in its second.
    ASSERT_TRUE(Eventually([&] { return b->Calls().size() == otherDue.size(); }))
        << b->Calls().size() << " of " << otherDue.size();
    ASSERT_TRUE(Eventually([&] { return !other->IsExecuting(); }));
  }
  // Every held query was executed once, all at the same time, and skipped its later due seconds.
  ASSERT_TRUE(Eventually([&] { return a->Calls().size() == kHeld; }));
  for (const specPtr& spec : held) EXPECT_TRUE(spec->IsExecuting());
  ASSERT_EQ(otherDue.size(), 3u);
  for (std::size_t i = 0; i < otherDue.size(); ++i) {
    EXPECT_EQ(base::UnixSeconds(b->Calls()[i]) % 60, otherDue[i]);
  }
  gate.set_value();
  for (const specPtr& spec : held) {
    ASSERT_TRUE(Eventually([&] { return !spec->IsExecuting(); }));
  }
  EXPECT_EQ(a->Calls().size(), kHeld);
  EXPECT_EQ(stats->Posts().size(), kHeld + otherDue.size());
}

TEST_F(SamplingManagerTest, RecordsTheNumberOfDueQueriesAtEveryTick) {
  const testing::SummaryTotals before = testing::SummaryTotalsOf("sm:queries_to_execute");
  ProvideSamples(kHostA);
  const specPtr one = Due(kHostA, 10, NextSecond(), "q-1");
  const specPtr two = Due(kHostA, 10, NextSecond(), "q-2");
  Start();
  for (int second = 0; second < 10; ++second) {
    Tick();
    ASSERT_TRUE(Eventually([&] { return !one->IsExecuting() && !two->IsExecuting(); }));
  }
  const testing::SummaryTotals after = testing::SummaryTotalsOf("sm:queries_to_execute");
  EXPECT_EQ(after.count - before.count, 10u);
  EXPECT_EQ(after.sum - before.sum, 2);
  EXPECT_EQ(Lines("No. of queries to execute"), 1u);
}

// An execution counts as in progress from before it is counted due until after its outcome is
// counted, whatever the outcome, so a reader that finds none in progress and the counts still
// has counted the outcome of every execution counted due.
TEST_F(SamplingManagerTest, AnExecutionIsInProgressUntilItsOutcomeIsCounted) {
  struct Case {
    const char* name;
    base::Result<statsprovider::ExecuteResult> answer;
    bool refusePost;
    const char* outcome;  // the counter of the outcome; null: a post the stats controller took
    bool retried = false;
  };
  base::Result<statsprovider::ExecuteResult> sampledWithError = Sampled("q-1");
  sampledWithError.err = ProviderError("OtherError");
  const Case cases[] = {
      {"posted", Sampled("q-1"), false, nullptr},
      {"posted with an error", sampledWithError, false, nullptr},
      {"spilled", Sampled("q-1"), true, "sm:spill_post_data_count"},
      {"not found", Failed(kQueryNotFound), false, "sm:queries_not_found_count"},
      // Last: its retry comes back later.
      {"failed, to be retried", Failed(), false, "sm:queries_retry_count", true},
  };
  std::vector<std::promise<void>> gates(std::size(cases));
  Start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const pcommon::RsrcId host{"HOST", "host-" + std::to_string(10 + i), "moid"};
    std::shared_future<void> opened = gates[i].get_future().share();
    auto provider = Provide(
        host, [answer = c.answer, opened](const base::Context&, const statsprovider::QueryID&) {
          opened.wait();
          return answer;
        });
    stats->refuse = c.refusePost;
    const testing::MetricDeltas deltas(
        {"sm:spill_post_data_count", "sm:queries_retry_count", "sm:queries_not_found_count"});
    const int64_t inProgress = ReadProgress().executionsInProgress;
    const testing::SummaryTotals due = testing::SummaryTotalsOf("sm:queries_to_execute");
    const std::size_t posts = stats->Posts().size();
    const specPtr spec = Due(host, 60, NextSecond(), "q-" + std::to_string(i));
    Tick();
    ASSERT_TRUE(Eventually([&] { return provider->Calls().size() == 1; })) << c.name;
    EXPECT_EQ(testing::SummaryTotalsOf("sm:queries_to_execute").sum - due.sum, 1) << c.name;
    EXPECT_EQ(ReadProgress().executionsInProgress - inProgress, 1) << c.name;
    gates[i].set_value();
    ASSERT_TRUE(Eventually([&] { return ReadProgress().executionsInProgress == inProgress; }))
        << c.name;
    if (c.outcome == nullptr) {
      EXPECT_EQ(stats->Posts().size(), posts + 1) << c.name;
    } else {
      EXPECT_EQ(deltas.Delta(c.outcome), 1) << c.name;
    }
    // A retry waiting for its turn holds nothing in progress; the spec stays taken until it ends.
    EXPECT_EQ(spec->IsExecuting(), c.retried) << c.name;
  }
}

// An execution whose thread is refused goes the way of a failed one: it is logged, counted as
// retried and not left in progress, and its retry loop tries again, counting a refused attempt as
// a failed one, until an attempt gets a thread.
TEST_F(SamplingManagerTest, AnExecutionWhoseThreadIsRefusedIsRetried) {
  const testing::MetricDeltas deltas({"sm:queries_retry_count"});
  const int64_t inProgress = ReadProgress().executionsInProgress;
  std::promise<void> gate;
  auto a = ProvideHeldUntil(kHostA, gate.get_future().share());
  auto b = ProvideSamples(kHostB);
  const int64_t first = NextSecond();
  const specPtr holder = Due(kHostA, 60, first, "q-a");
  const specPtr refused = Due(kHostB, 60, (first + 1) % 60, "q-b");
  Start(nullptr, /*maxThreads=*/1);
  Tick();
  ASSERT_TRUE(Eventually([&] { return a->Calls().size() == 1; }));
  Tick();
  ASSERT_TRUE(Eventually([&] { return Lines("OutstandingRetry") == 1; }));
  const std::string refusal = testing::LineOf(log.Text(), "Query Failed, retry again");
  EXPECT_NE(refusal.find("ERROR"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("cannot start a thread"), std::string::npos) << refusal;
  EXPECT_EQ(deltas.Delta("sm:queries_retry_count"), 1);
  EXPECT_TRUE(refused->IsExecuting());
  EXPECT_EQ(ReadProgress().executionsInProgress - inProgress, 1);  // the holder's
  // Its first retry, 5 s on, is refused too while the holder keeps the one thread.
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_TRUE(Eventually([&] { return Lines("Retry stats") == 1; })) << log.Text();
  EXPECT_EQ(Lines("Query Failed, retry again"), 2u);
  EXPECT_TRUE(b->Calls().empty());
  gate.set_value();
  ASSERT_TRUE(Eventually([&] { return !holder->IsExecuting(); }));
  // A later attempt, once the thread is free again, runs and posts.
  for (int second = 0; second < 120 && refused->IsExecuting(); ++second) Tick();
  ASSERT_TRUE(Eventually([&] { return !refused->IsExecuting(); })) << log.Text();
  EXPECT_EQ(b->Calls().size(), 1u);
  EXPECT_EQ(Lines("Retry ExecuteQuery Complete"), 1u);
  EXPECT_EQ(stats->Posts().size(), 2u);
  EXPECT_TRUE(Eventually([&] { return ReadProgress().executionsInProgress == inProgress; }));
}

TEST(SamplingManagerStart, RefusesMissingMembers) {
  auto controller = std::make_shared<FakeQueryController>();
  auto pool = std::make_shared<FakePool>();
  auto stats = std::make_shared<FakeStatsController>();
  const auto action = util::recoverable::OnPanicRecoverSilently;
  struct Case {
    const char* name;
    Configuration config;
  };
  const Case cases[] = {
      {"no controller", {.ActionOnPanic = action, .ProPool = pool, .StatsCntlr = stats}},
      {"no pool", {.ActionOnPanic = action, .QueryCntlr = controller, .StatsCntlr = stats}},
      {"no stats controller", {.ActionOnPanic = action, .QueryCntlr = controller, .ProPool = pool}},
      {"no action", {.QueryCntlr = controller, .ProPool = pool, .StatsCntlr = stats}},
  };
  for (const Case& c : cases) {
    plogger::LogCapture log(Loggers());
    try {
      Handle h = Start(base::Context::Background(), c.config);
      ADD_FAILURE() << c.name << ": started";
    } catch (const base::Panic& p) {
      EXPECT_STREQ(p.what(), "Error: Bad parameters") << c.name;
    }
    EXPECT_NE(testing::LineOf(log.Text(), "Error: Bad parameters").find("ERROR"), std::string::npos)
        << c.name;
  }
}

}  // namespace
}  // namespace peldor::sampling_manager
