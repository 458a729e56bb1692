// The DURV collector driven by acquisition-spec events: discovery against the discovery
// service's stand-in, collection through a fake pool and DURV provider, on a fake clock stepped a
// second at a time.
#include "collectionmgr/durv_collector.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/gofmt/rfc3339.h"
#include "base/reflect/type_of.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/collector_fixture_test_util.h"
#include "collectionmgr/logger.h"
#include "plogger/log_capture.h"
#include "statsprovider/not_supported.h"
#include "testing/durv_discovery_service.h"
#include "testing/eventually.h"
#include "testing/feature_switches.h"
#include "testing/metric_values.h"
#include "testing/tls_ca.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::DurvDiscoveryService;
using peldor::testing::Eventually;

// Put into every DurvEntry(); the first test expects it in the provider configuration and nowhere
// in the log.
constexpr const char* kCollectedToken = "tok-41c9";
constexpr const char* kErrorCount = "collectionmgr:durv:error_connecting_api_count";
constexpr const char* kSuccessCount = "collectionmgr:durv:success_connecting_api_count";
constexpr const char* kPostCount = "collectionmgr:durv:success_post_data_count";
constexpr const char* kSpillCount = "collectionmgr:durv:data_spill_during_post_data_count";
constexpr const char* kEmptyCount = "collectionmgr:durv:empty_response_count";

// Each test that uses it builds it before Make(), so the deltas take in that test's first query.
class DurvCounters : public peldor::testing::MetricDeltas {
 public:
  DurvCounters()
      : MetricDeltas({kErrorCount, kSuccessCount, kPostCount, kSpillCount, kEmptyCount}) {}
};

// Answers every query with the same metrics text, or, once told, holds each query until its
// context ends; or holds a number of queries until released, whatever their contexts, as an
// endpoint that answers long after the collector gave up on it would.
class FakeDurvProvider final : public statsprovider::NotSupportedProvider {
 public:
  // Counts and records the query before it can block, so Calls() tells how many queries have
  // begun, not how many have ended. A count set by HoldNext() is used up first; Hold() applies
  // only to queries beyond it.
  base::Result<statsprovider::ExecuteResult> ExecuteQuery(
      const base::Context& ctx, const statsprovider::QueryID& query) override {
    {
      std::unique_lock lock(mu_);
      ++calls_;
      queries_.push_back(query.str());
      if (holdNext_ > 0) {
        --holdNext_;
        ++held_;
        // The wait gives up mu_, so other queries can enter and Held() can be read while this one
        // is held. The context is not looked at here, so the collector's time-out cannot end the
        // query.
        released_.wait(lock, [&] { return release_; });
        --held_;
        return Answer();
      }
      if (!hold_) return Answer();
    }
    // Reached with mu_ already unlocked by the end of the block above; waiting under the lock
    // would block Calls() and every other query.
    ctx.Wait();
    return {{}, ctx.Err()};
  }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

  void Hold() {
    std::lock_guard lock(mu_);
    hold_ = true;
  }
  void HoldNext(int n) {
    std::lock_guard lock(mu_);
    holdNext_ = n;
  }
  // The flag stays set, so a query that HoldNext() would hold later gets its answer at once.
  void Release() {
    std::lock_guard lock(mu_);
    release_ = true;
    released_.notify_all();
  }
  int Held() const {
    std::lock_guard lock(mu_);
    return held_;
  }
  int Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::string> Queries() const {
    std::lock_guard lock(mu_);
    return queries_;
  }

 private:
  // Touches no member, so ExecuteQuery may call it while it holds mu_.
  static base::Result<statsprovider::ExecuteResult> Answer() {
    statsprovider::ExecuteResult result;
    result.Timestamp = base::gofmt::ParseRFC3339("2024-05-01T12:00:00Z").value;
    // The text ends in a newline on purpose: the first test looks for it as the escaped \n of the
    // posted JSON.
    result.Response.Set(base::reflect::TypeOf<std::string>(),
                        std::make_shared<std::string>("durv_reads_total 4711\n"));
    return {result, {}};
  }

  mutable std::mutex mu_;
  std::condition_variable released_;
  bool hold_ = false;
  int holdNext_ = 0;
  int held_ = 0;
  bool release_ = false;
  int calls_ = 0;
  std::vector<std::string> queries_;
};

// Gives one JSON object without brackets or separators; callers join several with commas inside
// "[...]". All entries share the target, token and provider identifier, so only path and interval
// tell them apart. The path is inserted unescaped and must hold no quote or backslash.
std::string DurvEntry(const std::string& path, int interval) {
  return R"({"targets": ["10.1.1.1:9443"], "labels": {"__metrics_path__": ")" + path +
         R"("}, "bearer_token": ")" + kCollectedToken + R"(", "collection_interval": )" +
         std::to_string(interval) +
         R"(, "provider_identifier": {"provider": {"key": "k", "type": "DURV", "scheme": "name",)"
         R"( "id_value": "array-1"}, "appliance": {"type": "SLTSA", "id_value": "a-1"}}})";
}

class DurvCollectorTest : public CollectorFixture<FakeDurvProvider> {
 protected:
  // The order matters. Destroying the collector waits for its queries, and those held by
  // HoldNext() end only on Release(), so resetting first would hang. The reset is explicit because
  // mu_ and ticked_ are declared after durv_ and would be destroyed before it, while the
  // collection task may still be calling tickHandled, which uses both.
  ~DurvCollectorTest() override {
    cancel_();
    provider_->Release();
    durv_.reset();
  }

  // Reads table_ when called, so a test that wants other offsets replaces table_ first. The
  // service's host is a loopback address, for which the discovery client skips certificate
  // verification; that is why no root authorities are given although the service uses a
  // certificate from the test's own authority.
  void Make(bool withSltsa = true) {
    auto sltsa = std::make_shared<sltservices::SltSa>();
    sltsa->Host = "127.0.0.1";
    sltsa->Port = service_.Port();
    durv_ = initDurvDataCollector({
        .providerPool = pool_,
        .inventory = std::make_shared<FixedCookieInventory>(),
        .streamDataHandler = handler_,
        .ctx = ctx_,
        .actionOnPanic = util::recoverable::OnPanicRecoverSilently,
        .discoveryIntervalInSecs = 0,
        .sltsa = withSltsa ? sltsa : nullptr,
        .runtimeEnv = "",
        .discoveryRootCAs = "",
        .clock = &clock_,
        .endpoints = table_,
        .tickHandled =
            [this](int64_t second) {
              // Runs on the collection task, while Step() waits on the test's thread, hence the
              // lock and the notification.
              std::lock_guard lock(mu_);
              lastSecond_ = second;
              ticked_.notify_all();
            },
    });
  }
  // Calls the collector on the test's own thread. A stop waits for the two tasks before it
  // returns, so tests can check the stop messages right after Send(), while the results of a start
  // need Eventually().
  void Send(EType kind, dbs::DbID id) {
    durv_->handleAcqSpecManagerEvent(SpecEvent(kind, id, "DURV"));
  }
  // Moves the clock one second on and waits until the collection has handled that second.
  int64_t Step() {
    clock_.Advance(std::chrono::seconds(1));
    const int64_t second = base::UnixSeconds(clock_.Now());
    std::unique_lock lock(mu_);
    // The 30 seconds are real time, not the fake clock's: they turn a collection task that no
    // longer ticks into a test failure instead of a hang.
    EXPECT_TRUE(ticked_.wait_for(lock, std::chrono::seconds(30), [&] {
      return lastSecond_ >= second;
    })) << second;
    return second;
  }
  // Steps to the next second whose Unix time modulo 15 is 7, and waits for its query.
  void StepToDueSecond() {
    // Taken before the first step, so the check below also counts queries made on the way: the
    // total must rise by exactly one.
    const int before = provider_->Calls();
    // Steps at least once, so a call made at a due second goes on to the next one: from second 7
    // of a minute to second 22.
    while (Step() % 15 != 7) {
    }
    EXPECT_TRUE(Eventually([&] { return provider_->Calls() == before + 1; }));
  }
  // Takes the log text once and counts within that copy, so lines logged meanwhile do not disturb
  // the search.
  std::size_t Count(const std::string& text) const {
    std::size_t n = 0;
    const std::string log = log_.Text();
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  testing::TestCa ca_;
  // Members are built in this order: the authority issues the leaf, and the service needs the
  // leaf's files. Reordering them would use a member before it exists.
  testing::IssuedCert leaf_ = ca_.Issue();
  DurvDiscoveryService service_{leaf_.cert_path, leaf_.key_path};
  std::shared_ptr<durvEndpointTable> table_ =
      std::make_shared<durvEndpointTable>([draws = std::map<int64_t, int>()](int64_t n) mutable {
        // 7 for the first endpoint of each interval, 3 for any drawn later: a second draw for an
        // endpoint would move it.
        return draws[n]++ == 0 ? 7 : 3;
      });
  std::shared_ptr<collectorTypeInterface> durv_;
  // Guards lastSecond_, written by the collection task and read by Step().
  std::mutex mu_;
  std::condition_variable ticked_;
  int64_t lastSecond_ = 0;
};

TEST_F(DurvCollectorTest, CollectsAnEndpointAtEachSecondOfItsOffsetAndPostsTheResult) {
  DurvCounters counters;
  service_.Script(
      {{.body = "[" + DurvEntry("/metrics/a", 15) + "," + DurvEntry("/metrics/b", 45) + "]"}});
  Make();
  Send(EType::NEW, 1);
  // Both endpoints enter the table, although 45 is not among the collection intervals; such an
  // endpoint is known but never queried.
  ASSERT_TRUE(Eventually([&] { return table_->size() == 2; }));
  EXPECT_TRUE(Logged("Start Durv Discovery and Data Collection"));
  ASSERT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0].target, "/durv/metrics/serviceDiscovery?mode=direct");

  // Over 75 seconds /metrics/a (offset 7 of 15) is due five times; /metrics/b (45) never.
  int expected = 0;
  // 75 seconds are five whole periods of 15, so exactly five due seconds fall within them whatever
  // second the clock starts at.
  for (int i = 0; i < 75; ++i) {
    const int64_t second = Step();
    if (second % 15 == 7) {
      ++expected;
      // Step() returns once the second's keys are handled, but the query runs on a thread of its
      // own, so its call may be counted a little later.
      ASSERT_TRUE(Eventually([&] { return provider_->Calls() == expected; })) << second;
    }
    // Checked at every second, due or not, so a query at a wrong second fails near the place where
    // it happened, not just in the final sum.
    ASSERT_EQ(provider_->Calls(), expected) << second;
  }
  EXPECT_EQ(expected, 5);
  ASSERT_TRUE(Eventually([&] { return counters.Delta(kPostCount) == 5; }));

  const auto durv = pool_->Durv();
  ASSERT_NE(durv, nullptr);
  EXPECT_EQ(durv->Endpoint, "/metrics/a");
  EXPECT_EQ(durv->IdValue, "array-1");
  EXPECT_EQ(durv->DNSName, "localhost");
  EXPECT_EQ(durv->Port, "1080");
  EXPECT_EQ(durv->Scheme, "http");
  EXPECT_EQ(durv->BearerToken, kCollectedToken);
  EXPECT_EQ(pool_->Rid(), pcommon::GetRsrcId("DURV", "array-1", "name"));
  EXPECT_EQ(pool_->Cause(), 5);
  EXPECT_EQ(provider_->Queries()[0], "");

  const Posted posted = handler_->Posts()[0];
  EXPECT_EQ(posted.provider, pcommon::GetRsrcId("DURV", "array-1", "name"));
  // Each search starts where the previous member was found, so the members must appear in this
  // order as well as be present.
  std::size_t at = 0;
  for (const char* member : {"\"query\"", "\"timestamp\"", "\"snapshots\"", "\"messages\"",
                             "\"response\":\"durv_reads_total 4711\\n\""}) {
    const std::size_t found = posted.text.find(member, at);
    ASSERT_NE(found, std::string::npos) << member << " in order in " << posted.text;
    at = found;
  }
  EXPECT_EQ(counters.Delta(kSuccessCount), 5);
  EXPECT_EQ(counters.Delta(kEmptyCount), 0);

  // The sixth query succeeds but its post is refused: it must count as a spill and leave the post
  // count at five.
  handler_->Refuse();
  StepToDueSecond();
  ASSERT_TRUE(Eventually([&] { return counters.Delta(kSpillCount) == 1; }));
  EXPECT_TRUE(Logged("Could not post the data successfully"));
  EXPECT_EQ(counters.Delta(kPostCount), 5);

  // Checked last, so the log covers discovery, successful collections and the refused post.
  EXPECT_FALSE(Logged(kCollectedToken));
  EXPECT_FALSE(Logged(kSessionCookie));
}

TEST_F(DurvCollectorTest, AQueryThatOutlastsTenSecondsIsAFailedQuery) {
  DurvCounters counters;
  service_.Script({{.body = "[" + DurvEntry("/metrics/a", 15) + "]"}});
  Make();
  Send(EType::NEW, 1);
  ASSERT_TRUE(Eventually([&] { return table_->size() == 1; }));
  provider_->Hold();
  StepToDueSecond();
  // Ten seconds is executeQueryTimeout, counted on the fake clock. The step goes from second 7 to
  // second 17 of a 15-second cycle that is next due at 22, so no second query starts and the error
  // count stays at one.
  clock_.Advance(std::chrono::seconds(10));
  ASSERT_TRUE(Eventually(
      [&] { return Logged("Received error while getting the data for durv endpoint"); }));
  // A time-out counts as a connection error alone, neither as an empty response nor as a success,
  // and nothing is posted.
  EXPECT_EQ(counters.Delta(kErrorCount), 1);
  EXPECT_EQ(counters.Delta(kEmptyCount), 0);
  EXPECT_EQ(counters.Delta(kSuccessCount), 0);
  EXPECT_TRUE(handler_->Posts().empty());
}

// A hundred endpoints whose queries their provider holds delay no collection of another endpoint:
// every due collection starts at once, however many are running.
TEST_F(DurvCollectorTest, HeldEndpointsDelayNoOtherEndpointsCollections) {
  DurvCounters counters;
  // Replaces the fixture's table before Make(). The offset depends on the interval alone, so all
  // the held endpoints fall due together at second 3 of the minute, apart from the free one.
  table_ = std::make_shared<durvEndpointTable>(
      [](int64_t interval) -> int64_t { return interval == 60 ? 3 : 7; });
  constexpr int kHeld = 100;
  std::string body = "[" + DurvEntry("/metrics/free", 15);
  for (int i = 0; i < kHeld; ++i) body += "," + DurvEntry("/metrics/held-" + std::to_string(i), 60);
  service_.Script({{.body = body + "]"}});
  Make();
  Send(EType::NEW, 1);
  ASSERT_TRUE(Eventually([&] { return table_->size() == kHeld + 1; }));
  // To the second before the held ones are due (second 3 of the minute; the free one is due at
  // seconds 7, 22, 37 and 52).
  while ((base::UnixSeconds(clock_.Now()) + 1) % 60 != 3) Step();
  const int before = provider_->Calls();
  // Set just before the step to second 3, when only the held endpoints are due; set earlier, a
  // query of the free endpoint could use up one of the holds.
  provider_->HoldNext(kHeld);
  Step();
  ASSERT_TRUE(Eventually([&] { return provider_->Held() == kHeld; }));
  int freeDue = 0;
  // Steps from second 3 to second 2 of the next minute, one short of the held endpoints' next due
  // second, so no further query of theirs disturbs the counts.
  for (int i = 0; i < 59; ++i) {
    if (Step() % 15 == 7) {
      ++freeDue;
      ASSERT_TRUE(Eventually([&] { return provider_->Calls() == before + kHeld + freeDue; }));
      ASSERT_TRUE(Eventually([&] { return counters.Delta(kPostCount) == freeDue; }));
    }
  }
  EXPECT_EQ(freeDue, 4);
  // The fake clock has passed the held queries' 10-second time-out long ago, yet they still occupy
  // their threads, which is the case this test is about.
  EXPECT_EQ(provider_->Held(), kHeld);
  provider_->Release();
  // The late answers are posted as well: 4 from the free endpoint and 100 from the held ones make
  // 104.
  ASSERT_TRUE(Eventually([&] { return counters.Delta(kPostCount) == freeDue + kHeld; }));
  EXPECT_FALSE(Logged("Could not start the DURV data collection for an endpoint"));
}

TEST_F(DurvCollectorTest, WithoutAManagementServerNothingStartsAndTheNextSpecTriesAgain) {
  Make(/*withSltsa=*/false);
  Send(EType::NEW, 1);
  // The same id again, but as the first attempt started no tasks, the collector tries once more,
  // which gives the second log line.
  Send(EType::MODIFIED, 1);
  EXPECT_EQ(Count("Failed to extract slt ip & port . sltsa instance is nil"), 2u);
  EXPECT_FALSE(Logged("Start Durv Discovery and Data Collection"));
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DurvCollectorTest, RunsWhileAnyDurvSpecWantsItAndKeepsOffsetsAcrossAStop) {
  service_.Script(
      {{.body = "[" + DurvEntry("/metrics/a", 15) + "]"},
       {.body = "[" + DurvEntry("/metrics/a", 15) + "," + DurvEntry("/metrics/c", 30) + "]"}});
  Make();
  Send(EType::NEW, 1);
  Send(EType::NEW, 2);
  ASSERT_TRUE(Eventually([&] { return table_->size() == 1; }));
  // Kept from the first discovery, to compare with the table after the restart.
  const auto schedule = table_->schedule();

  // Spec 2 still wants the collector, so it keeps running; the step to a due second proves that
  // queries still go out.
  Send(EType::DELETED, 1);
  EXPECT_FALSE(Logged("Stop Durv Discovery"));
  StepToDueSecond();

  Send(EType::EXPIRED, 2);
  EXPECT_EQ(Count("Stop Durv Discovery"), 1u);
  EXPECT_TRUE(Logged("Shutting Down Data Collection for intervals"));
  EXPECT_TRUE(Logged("Received stop signal, hence stopping the discovery api loop"));
  const int calls = provider_->Calls();
  // Advances the clock directly, since Step() would wait for a tick that no longer comes. Thirty
  // seconds span two due seconds of /metrics/a, so a task still running would have had queries to
  // make.
  clock_.Advance(std::chrono::seconds(30));
  EXPECT_EQ(provider_->Calls(), calls) << "nothing ticks any more";

  // A new spec starts both again; the rediscovery keeps /metrics/a's offset.
  Send(EType::NEW, 3);
  ASSERT_TRUE(service_.WaitForRequests(2));
  ASSERT_TRUE(Eventually([&] { return table_->size() == 2; }));
  // Had /metrics/a been drawn again, the table's source would give 3 instead of 7 and its old key
  // would no longer list it.
  for (const auto& [key, endpoints] : schedule)
    EXPECT_EQ(table_->endpointsDueUnder(key), endpoints);
  StepToDueSecond();

  // Its first-class resource moved to a host: no DURV spec is left.
  Send(EType::EDeletedFCR, 3);
  EXPECT_EQ(Count("Stop Durv Discovery"), 2u);
}

TEST_F(DurvCollectorTest, TheManagerEndStopsWhateverTheSpecsWant) {
  service_.Script({{.body = "[" + DurvEntry("/metrics/a", 15) + "]"}});
  Make();
  Send(EType::NEW, 1);
  Send(EType::NEW, 2);
  ASSERT_TRUE(Eventually([&] { return table_->size() == 1; }));
  // Both specs are still registered here; unlike a DELETED event, this call stops the tasks
  // without regard to the ids left.
  durv_->cancelAllCollectors();
  EXPECT_EQ(Count("Stop Durv Discovery"), 1u);
  EXPECT_TRUE(Logged("Shutting Down Data Collection for intervals"));
}

// The collection manager routes "DURV" specs to the collector only with the feature switch on.
TEST(DurvCollectorRouting, TheFeatureSwitchAddsTheDurvRoute) {
  // Set before Start(), which is where the "DURV" route is added.
  testing::FeatureSwitches on(true);
  plogger::LogCapture log(Loggers());
  auto specs = std::make_shared<FakeAcqSpecManager>();
  Config c;
  c.AcqSpecManager = specs;
  c.ProviderPool = std::make_shared<FakePool>(std::make_shared<FakeDurvProvider>());
  c.Inventory = std::make_shared<FixedCookieInventory>();
  c.StreamDataHandler = std::make_shared<RecordingStreamHandler>();
  c.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  Handle handle = Start(c);
  EXPECT_NE(log.Text().find("Init Durv DATA Collector"), std::string::npos);
  // The configuration names no management server, so the collector's complaint about it proves
  // that the event reached the collector, without any discovery service.
  ASSERT_TRUE(specs->events.TrySend(SpecEvent(EType::NEW, 1, "DURV")));
  EXPECT_TRUE(Eventually([&] {
    return log.Text().find("Failed to extract slt ip & port . sltsa instance is nil") !=
           std::string::npos;
  }));
}

}  // namespace
}  // namespace peldor::collectionmgr
