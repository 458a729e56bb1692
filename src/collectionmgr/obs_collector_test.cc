// The observability type collector and its collector, driven by acquisition-spec events,
// against a fake pool whose provider hands out one end of a socket pair per stream while the
// test writes the agent's records on the other, on a fake clock.
#include "collectionmgr/obs_collector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/collector_fixture_test_util.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/obs_fakes_test_util.h"
#include "collectionmgr/obs_type_collector.h"
#include "plogger/log_capture.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::Eventually;
using peldor::testing::LineOf;

// These have to match the registered metric names character for character, spelling included.
constexpr const char* kObsEstablishing = "collectionmgr:obs:error_establishing_conn_count";
constexpr const char* kObsSize = "collectionmgr:obs:error_reading_payload_size_count";
constexpr const char* kObsLarge = "collectionmgr:obs:recieved_payload_of_larger_size_count";
constexpr const char* kObsData = "collectionmgr:obs:error_reading_payload_data_count";
constexpr const char* kObsSuccess = "collectionmgr:obs:success_post_data_count";
constexpr const char* kObsSpill = "collectionmgr:obs:data_spill_during_post_data_count";

// Gives the change of each counter rather than its total, since the counters outlive a single
// test. Build it before the first event is sent.
class ObsCounters : public peldor::testing::MetricDeltas {
 public:
  ObsCounters()
      : MetricDeltas({kObsEstablishing, kObsSize, kObsLarge, kObsData, kObsSuccess, kObsSpill}) {}
};

class ObsCollectorTest : public CollectorFixture<FakeObsProvider> {
 protected:
  // Stops the collector while the fixture's clock, pool and handler still exist. The base class
  // destroys them after this body, and the task holds the clock by reference.
  ~ObsCollectorTest() override { Stop(); }

  void Make(int64_t retryIntervalSec = 0) {
    obs_ = newObsTypeDataCollector({
        .providerPool = pool_,
        .inventory = std::make_shared<FixedUuidInventory>(),
        .retryIntervalSec = retryIntervalSec,
        .streamDataHandler = handler_,
        .ctx = ctx_,
        .actionOnPanic = util::recoverable::OnPanicRecoverSilently,
        .clock = &clock_,
    });
  }
  void Send(const Event& event) { obs_->handleAcqSpecManagerEvent(event); }
  // Waits until the provider has handed out `n` connections and returns the agent's end of the
  // last.
  std::shared_ptr<AgentEnd> AgentNumber(std::size_t n) {
    // A timeout marks the test as failed but does not end it, and the result is then null. Numbers
    // start at 1.
    EXPECT_TRUE(Eventually([&] { return provider_->Agents().size() >= n; })) << n;
    auto agents = provider_->Agents();
    return agents.size() >= n ? agents[n - 1] : nullptr;
  }
  // Resetting the pointer last releases the type collector after its collectors were told to stop.
  // The null check allows a second call, as when a test stops early and the destructor follows.
  void Stop() {
    cancel_();
    if (obs_) obs_->cancelAllCollectors();
    obs_.reset();
  }

  std::shared_ptr<collectorTypeInterface> obs_;
};

// Covers both sides of the size limit: 20480 bytes are posted, while an announced 20481 costs the
// connection but not the collector.
TEST_F(ObsCollectorTest, ARecordOfTheMaximumIsPostedAndALongerOneDropsTheConnection) {
  ObsCounters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "OBS"));
  auto first = AgentNumber(1);

  EXPECT_EQ(pool_->Rid(), pcommon::GetRsrcId("OBS", "OBS", "name"));
  ASSERT_NE(pool_->Obs(), nullptr);
  slthelper::Obs want;
  want.IdValue = "u-1";
  want.DNSName = "localhost";
  want.Port = "1080";
  EXPECT_EQ(*pool_->Obs(), want);
  EXPECT_EQ(pool_->Cause(), 5);
  EXPECT_EQ(provider_->Queries(), 0);

  // Exactly the limit, which shows that the comparison lets the maximum itself through.
  const std::string max(maxPayloadSizeInBytes, 'm');
  ASSERT_TRUE(first->Write(AgentRecord(max)));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));
  EXPECT_EQ(handler_->Posts()[0].provider, pcommon::GetRsrcId("OBS", "OBS", "name"));
  EXPECT_EQ(handler_->Posts()[0].text, max);
  EXPECT_EQ(counters.Delta(kObsSuccess), 1);

  // The rest of the long record is never read: the next connection is asked for at once.
  ASSERT_TRUE(first->Write(AgentRecord(std::string(100, 'l'), maxPayloadSizeInBytes + 1)));
  // The record announces 20481 bytes but only 100 follow, so the announced length alone must cause
  // the drop. A reader that waited for the payload would never ask for this second connection.
  auto second = AgentNumber(2);
  // No wait is needed, because resetCollector closes the old connection before it asks for a new
  // one.
  EXPECT_TRUE(first->Closed());
  const std::string dropped = LineOf(
      log_.Text(), "Dropping a payload received with size greater than configured to handled");
  EXPECT_NE(dropped.find(R"("payload_size": 20481)"), std::string::npos) << dropped;
  EXPECT_NE(dropped.find(R"("max_payload_size_allowed_in_bytes": 20480)"), std::string::npos)
      << dropped;
  EXPECT_EQ(counters.Delta(kObsLarge), 1);

  // The new connection starts at a record boundary, so nothing of the dropped record can leak into
  // this one.
  ASSERT_TRUE(second->Write(AgentRecord(R"({"n":2})")));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 2; }));
  EXPECT_EQ(handler_->Posts()[1].text, R"({"n":2})");
  EXPECT_EQ(counters.Delta(kObsSuccess), 2);
}

// Neither an empty payload nor a refusal by the stream manager is a connection failure, so one
// stream has to serve the whole test.
TEST_F(ObsCollectorTest, EmptyAndRefusedRecordsKeepTheConnection) {
  ObsCounters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "OBS"));
  auto agent = AgentNumber(1);
  ASSERT_TRUE(agent->Write(AgentRecord("")));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));
  EXPECT_EQ(handler_->Posts()[0].text, "");

  handler_->Refuse();
  // Two records in one write also show that the reader splits by length and not by what arrives
  // together.
  ASSERT_TRUE(agent->Write(AgentRecord(R"({"refused":1})") + AgentRecord(R"({"refused":2})")));
  ASSERT_TRUE(Eventually([&] { return counters.Delta(kObsSpill) == 2; }));
  // The payload is logged as a quoted string, so its own quotes appear with a backslash.
  EXPECT_NE(
      LineOf(log_.Text(), "Posting of data to stream manager failed").find(R"({\"refused\":1})"),
      std::string::npos)
      << log_.Text();
  EXPECT_EQ(counters.Delta(kObsSuccess), 1);
  // One empty record and two refused ones make three: the fake keeps refused posts in its list
  // too, so only the success counter tells them apart.
  EXPECT_EQ(handler_->Posts().size(), 3u);
  EXPECT_EQ(provider_->StreamCalls(), 1);
  EXPECT_FALSE(agent->Closed());
}

// Each case makes the first attempt fail and then checks that the second comes at the interval and
// not a second sooner: with 30, nothing at 29 and a call at 30.
TEST_F(ObsCollectorTest, AFailedAttemptIsFollowedByTheNextAfterTheRetryInterval) {
  struct Case {
    const char* name;
    int64_t retryIntervalSec;
    int64_t wait;
    bool emptyStream;
    const char* logged;
  };
  const Case cases[] = {
      {"default interval", 0, 30, false,
       "Received error while getting the stream instance for observability"},
      {"configured interval", 45, 45, false,
       "Received error while getting the stream instance for observability"},
      {"no connection", 0, 30, true, "Received invalid connection instance"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A capture for each case, because the first two expect the same message and an earlier line
    // would satisfy the later check.
    plogger::LogCapture log(Loggers());
    // A fresh provider starts its call count at zero. It must be in the pool before Make() passes
    // the pool on.
    provider_ = std::make_shared<FakeObsProvider>();
    pool_ = std::make_shared<FakePool>(provider_);
    if (tc.emptyStream) {
      provider_->EmptyNextStream();
    } else {
      provider_->FailNextStream(base::Error::New("agent down"));
    }
    Make(tc.retryIntervalSec);
    Send(SpecEvent(EType::NEW, 1, "OBS"));
    // Waits until the collector is blocked on its timer, so that the advances below act on a wait
    // that has already begun.
    clock_.BlockUntilPending(1);
    EXPECT_EQ(provider_->StreamCalls(), 1);
    EXPECT_NE(log.Text().find(tc.logged), std::string::npos) << log.Text();
    clock_.Advance(std::chrono::seconds(tc.wait - 1));
    EXPECT_EQ(provider_->StreamCalls(), 1);
    clock_.Advance(std::chrono::seconds(1));
    // The failed attempt handed out no connection, so the second stream call yields agent number
    // 1.
    AgentNumber(1);
    EXPECT_EQ(provider_->StreamCalls(), 2);
    Stop();
    // Stop() cancelled the context, and a collector made with it in the next case would end before
    // its first attempt.
    NewContext();
  }
}

// Spec 2 joins the collector that spec 1 started. Removing 1 leaves it running for 2, and only the
// removal of 2 stops it.
TEST_F(ObsCollectorTest, SpecsShareOneCollectorWhichTheLastRemovalStops) {
  ObsCounters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "OBS"));
  Send(SpecEvent(EType::MODIFIED, 2, "OBS"));
  EXPECT_TRUE(Logged("Observability data collector for the given acqSpec is already in progress"));
  auto agent = AgentNumber(1);

  Send(SpecEvent(EType::DELETED, 1, "OBS"));
  Send(SpecEvent(EType::EDeletedFCR, 2, "OBS"));
  EXPECT_TRUE(Logged("Ignore the acp spec event "));
  // A record that still gets through is the proof that neither the first removal nor the ignored
  // event stopped the reading.
  ASSERT_TRUE(agent->Write(AgentRecord("still read")));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));
  EXPECT_FALSE(agent->Closed());

  Send(SpecEvent(EType::EXPIRED, 2, "OBS"));
  // Can be checked at once because the stop closes the connection on the calling thread. The log
  // line below comes from the task, so that one needs a wait.
  EXPECT_TRUE(agent->Closed());
  ASSERT_TRUE(Eventually([&] {
    return Logged("Stop signal is received, hence skipping the reader and writer creation");
  }));
  EXPECT_EQ(counters.Delta(kObsEstablishing), 1);
  EXPECT_EQ(provider_->StreamCalls(), 1);

  // A stopped collector is never restarted: the next spec makes a new one.
  Send(SpecEvent(EType::NEW, 3, "OBS"));
  // A second connection shows that the new spec led to a collector of its own.
  AgentNumber(2);
}

// The task is waiting on the clock here, with no connection to close, so the cancelled context
// alone has to wake it.
TEST_F(ObsCollectorTest, AStopWhileTheAgentIsUnreachableEndsTheWait) {
  ObsCounters counters;
  provider_->FailNextStream(base::Error::New("agent down"));
  Make();
  Send(SpecEvent(EType::NEW, 1, "OBS"));
  clock_.BlockUntilPending(1);
  obs_->cancelAllCollectors();
  EXPECT_TRUE(Logged("Cancelling data collection for"));
  ASSERT_TRUE(Eventually([&] {
    return Logged("Stop signal is received, hence skipping the reader and writer creation");
  }));
  // Twice the default interval of 30 seconds: a wait that had survived the stop would fire now and
  // make another stream call.
  clock_.Advance(std::chrono::seconds(60));
  // Comes before the counts are read, so that the collector has been let go and cannot add an
  // attempt afterwards.
  Stop();
  EXPECT_EQ(provider_->StreamCalls(), 1);
  EXPECT_EQ(counters.Delta(kObsEstablishing), 1);
}

// Needs no fixture, since an empty configuration is refused before the pool, the handler or a
// thread comes into play.
TEST(ObsCollectorStart, MissingPartsAreRefused) {
  plogger::LogCapture log(Loggers());
  auto [collector, err] = startObsCollector({});
  EXPECT_EQ(collector, nullptr);
  EXPECT_EQ(err.Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil");
  EXPECT_NE(log.Text().find("Nil values supplied for init obs collector"), std::string::npos);
}

}  // namespace
}  // namespace peldor::collectionmgr
