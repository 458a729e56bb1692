// The NAXT type collector and its collector, driven by acquisition-spec events, against a fake
// pool and provider whose streams the test feeds, on a fake clock.
#include "collectionmgr/naxt_collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/gofmt/rfc3339.h"
#include "base/json/parse.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/collector_fixture_test_util.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/naxt_type_collector.h"
#include "plogger/log_capture.h"
#include "statsprovider/errors.h"
#include "testing/eventually.h"
#include "testing/metric_values.h"
#include "testing/temp_dir.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::Eventually;
namespace provider = statsprovider::client_bindings::stats::provider;

// The collector's counters outlive a single test, so the tests compare differences and not totals.
constexpr const char* kCreatingStream = "collectionmgr:naxt:error_creating_stream_count";
constexpr const char* kDuringCollection = "collectionmgr:naxt:error_during_data_collection_count";
constexpr const char* kSuccess = "collectionmgr:naxt:success_post_data_count";
constexpr const char* kSpill = "collectionmgr:naxt:data_spill_during_post_data_count";

// The four counters now, to compare with their values later.
class Counters : public peldor::testing::MetricDeltas {
 public:
  // Takes the starting values, so a test must make this object before it causes the events it
  // counts.
  Counters() : MetricDeltas({kCreatingStream, kDuringCollection, kSuccess, kSpill}) {}
};

// Builds one sample in one snapshot. The angle brackets in the metric name are there to make the
// escaping in the posted text visible.
provider::Result NaxtResult(int64_t chandle, double value) {
  provider::Result result;
  result.Query = "q-1";
  result.Timestamp = base::gofmt::ParseRFC3339("2024-05-01T12:00:00Z").value;
  provider::Value sample;
  sample.Chandle = chandle;
  sample.Metric = "cpu<usage>";
  sample.Value_ = value;
  provider::Snapshot snapshot;
  snapshot.Values = {sample};
  result.Snapshots = {snapshot};
  return result;
}

// Builds an error that the collector recognizes as NotFound, which sends it down the path that
// creates the query again.
base::Error NotFound() {
  statsprovider::StatsProviderError err;
  err.ErrorType = "NOT_FOUND";
  return statsprovider::ToError(err);
}

class NaxtCollectorTest : public CollectorFixture<FakeNaxtProvider> {
 protected:
  // Stops here, while the fixture's clock and fakes still exist, because the collector's thread
  // uses them.
  ~NaxtCollectorTest() override { Stop(); }

  // The zeros select the collector's defaults: a buffer of 20 and, as the retry tests show, a wait
  // of 30 seconds.
  void Make(int64_t bufferSize = 0) {
    naxt_ = newNaxtTypeDataCollector({
        .providerPool = pool_,
        .inventory = std::make_shared<FixedUuidInventory>(),
        .querySpecFilePath = specFile_,
        .retryIntervalSec = 0,
        .streamDataHandler = handler_,
        .ctx = ctx_,
        .actionOnPanic = util::recoverable::OnPanicRecoverSilently,
        .naxtBufferSize = bufferSize,
        .naxtInstance = naxtRecord(),
        .clock = &clock_,
    });
  }
  static slthelper::Naxt naxtRecord() {
    slthelper::Naxt naxt;
    naxt.DNSName = "localhost";
    naxt.Port = "1080";
    return naxt;
  }
  void Send(const Event& event) { naxt_->handleAcqSpecManagerEvent(event); }
  // Waits until the provider has handed out `n` streams and returns the last.
  FakeStream StreamNumber(std::size_t n) {
    // Streams are opened on the collector's thread, so this has to poll. After a timeout the
    // expectation has failed, and an empty stream is returned instead of an index past the end.
    EXPECT_TRUE(Eventually([&] { return provider_->Streams().size() >= n; })) << n;
    auto streams = provider_->Streams();
    return streams.size() >= n ? streams[n - 1] : FakeStream{};
  }
  void Stop() {
    cancel_();
    // A test may call Stop() before the destructor does; naxt_ is null the second time.
    if (naxt_) naxt_->cancelAllCollectors();
    naxt_.reset();
  }

  peldor::testing::TempDir dir_;
  // The initializer writes into dir_, so dir_ must stay declared above it.
  std::string specFile_ = dir_.Write("naxtqueryspec.json", R"([
    {"counter": "cpu.usage", "edition": 7, "chandle": 11, "resource_ids": {"vm": "*"}}])");
  std::shared_ptr<collectorTypeInterface> naxt_;
};

TEST_F(NaxtCollectorTest, TwoSpecsShareOneQueryAndOneStreamUntilTheLastIsGone) {
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  // A MODIFIED event for an id not seen before counts like a new one: spec 2 joins the running
  // collector and no second query is created.
  Send(SpecEvent(EType::MODIFIED, 2, "NAXT"));
  FakeStream stream = StreamNumber(1);

  ASSERT_EQ(provider_->Creates().size(), 1u);
  const statsprovider::CreateSpec created = provider_->Creates()[0];
  EXPECT_EQ(created.TimeToLive, 600);
  ASSERT_EQ(created.CounterInstances.size(), 1u);
  EXPECT_EQ(created.CounterInstances[0].Cid.str(), "cpu.usage");
  EXPECT_EQ(created.CounterInstances[0].Chandle, 11);
  EXPECT_EQ(stream.query.str(), "q-1");
  // The interval and buffer are the collector's defaults, and the timeout is its fixed 600
  // seconds.
  EXPECT_EQ(stream.spec.Interval, 60);
  EXPECT_EQ(stream.spec.Timeout, 600);
  EXPECT_EQ(stream.spec.Buffer, 20);
  EXPECT_EQ(stream.spec.ClientId, "peldor_naxt_u-1");
  EXPECT_EQ(pool_->Rid(), pcommon::GetRsrcId("NAXT", "NAXT", "name"));
  ASSERT_NE(pool_->Naxt(), nullptr);
  EXPECT_EQ(*pool_->Naxt(), naxtRecord());
  EXPECT_EQ(pool_->Cause(), 5);

  Send(SpecEvent(EType::DELETED, 1, "NAXT"));
  // EDeletedFCR is ignored, so spec 2 still holds the collector after spec 1 has gone, and the
  // stream stays open.
  Send(SpecEvent(EType::EDeletedFCR, 2, "NAXT"));
  EXPECT_TRUE(Logged("Ignore the acp spec event "));
  EXPECT_EQ(stream.cancels->load(), 0);

  Send(SpecEvent(EType::EXPIRED, 2, "NAXT"));
  // The task cancels the stream as it leaves it, which can be after Send() has returned, hence the
  // polling.
  ASSERT_TRUE(Eventually([&] { return stream.cancels->load() == 1; }));
  EXPECT_TRUE(Eventually([&] { return Logged("Naxt data collection has been cancelled"); }));
  EXPECT_EQ(provider_->StreamCalls(), 1);

  // Removed: the next spec starts a collector of its own with a new query.
  Send(SpecEvent(EType::NEW, 3, "NAXT"));
  StreamNumber(2);
  EXPECT_EQ(provider_->Creates().size(), 2u);
}

TEST_F(NaxtCollectorTest, TheConfiguredBufferSizeReachesTheStream) {
  Make(50);
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  EXPECT_EQ(StreamNumber(1).spec.Buffer, 50);
}

TEST_F(NaxtCollectorTest, ResultsArePostedAsSortedJsonRpcTexts) {
  Counters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  FakeStream stream = StreamNumber(1);
  // The handle is 2^53 + 1, which a double cannot hold. It lies halfway between two doubles and
  // rounds to the even one, so the text below shows 9007199254740992.
  ASSERT_TRUE(stream.data->TrySend(NaxtResult(9007199254740993, 0.5)));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));

  const Posted posted = handler_->Posts()[0];
  EXPECT_EQ(posted.provider, pcommon::GetRsrcId("NAXT", "NAXT", "name"));
  EXPECT_EQ(posted.text,
            R"({"id":"peldor-naxt-data-stream","jsonrpc":"2.0","result":{"output":{)"
            R"("messages":[],"query":"q-1","snapshots":[{"values":[{"chandle":9007199254740992,)"
            R"("metric":"cpu\u003cusage\u003e","value":0.5}]}],)"
            R"("timestamp":"2024-05-01T12:00:00.000Z"}}})");
  // The collector counts a post after the handler took it.
  EXPECT_TRUE(Eventually([&] { return counters.Delta(kSuccess) == 1; }));
  EXPECT_TRUE(Eventually([&] { return Logged(R"("naxtData": {)"); })) << log_.Text();

  // From here on posts are refused, so the next result must raise the spill counter and leave the
  // success counter at 1.
  handler_->Refuse();
  ASSERT_TRUE(stream.data->TrySend(NaxtResult(1, 2)));
  ASSERT_TRUE(Eventually([&] { return counters.Delta(kSpill) == 1; }));
  EXPECT_TRUE(Logged("Posting of data to up-stream client handler failed"));
  EXPECT_EQ(counters.Delta(kSuccess), 1);
}

TEST_F(NaxtCollectorTest, AResultThatCannotBeWrappedIsDroppedAndReadingGoesOn) {
  Counters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  FakeStream stream = StreamNumber(1);
  // NaN has no JSON form, so wrapping this result fails. The good result queued behind it must
  // still get through on the same stream.
  ASSERT_TRUE(stream.data->TrySend(NaxtResult(1, std::numeric_limits<double>::quiet_NaN())));
  ASSERT_TRUE(stream.data->TrySend(NaxtResult(2, 3)));
  ASSERT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));
  EXPECT_NE(handler_->Posts()[0].text.find(R"("chandle":2)"), std::string::npos);
  EXPECT_TRUE(Logged("Error in converting naxt data into string"));
  // No polling is needed: one thread handles both results in order, so the failure was counted
  // before the second post was seen.
  EXPECT_EQ(counters.Delta(kDuringCollection), 1);
  EXPECT_EQ(provider_->StreamCalls(), 1);
}

TEST_F(NaxtCollectorTest, AnUnknownQueryIsCreatedAgainAtOnce) {
  Counters counters;
  // Set before the first event, because the collector asks for its stream as soon as it starts.
  provider_->FailNextStream(NotFound());
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  FakeStream stream = StreamNumber(1);
  // The first query was q-1; the refused stream cleared its id, and the second creation gave q-2.
  // The fake clock never moves in this test, so the retry did not wait.
  EXPECT_EQ(stream.query.str(), "q-2");
  EXPECT_EQ(provider_->Creates().size(), 2u);
  EXPECT_TRUE(Logged("NAXT query is not found"));
  EXPECT_EQ(counters.Delta(kCreatingStream), 1);
}

TEST_F(NaxtCollectorTest, AnotherOpeningErrorIsRetriedAfterTheRetryInterval) {
  Counters counters;
  provider_->FailNextStream(base::Error::New("agent down"));
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  // Returns when the collector is waiting on the clock. Advancing earlier could pass before the
  // wait has begun and leave the collector sleeping.
  clock_.BlockUntilPending(1);
  EXPECT_EQ(provider_->StreamCalls(), 1);
  EXPECT_TRUE(Logged("Exception in creating stream for naxt data collection"));
  // After 29 of the 30 seconds no new attempt may be seen; the one second more below completes the
  // interval.
  clock_.Advance(std::chrono::seconds(29));
  EXPECT_EQ(provider_->StreamCalls(), 1);
  clock_.Advance(std::chrono::seconds(1));
  // StreamCalls() counts the failed request too, while Streams() holds those handed out, so stream
  // number 1 comes from the second call.
  FakeStream stream = StreamNumber(1);
  EXPECT_EQ(stream.query.str(), "q-1");
  EXPECT_EQ(provider_->Creates().size(), 1u);
  EXPECT_EQ(counters.Delta(kCreatingStream), 1);
}

TEST_F(NaxtCollectorTest, StreamErrorsAndClosedStreamsReopenWithTheSameQuery) {
  Counters counters;
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  FakeStream first = StreamNumber(1);
  ASSERT_TRUE(first.errs->TrySend(base::Error::New("stream broke")));
  // The clock is not advanced, so the second stream shows that a stream error leads to reopening
  // at once.
  FakeStream second = StreamNumber(2);
  EXPECT_TRUE(Logged("Error in data collection from the naxt stream. Retrying..."));
  EXPECT_EQ(first.cancels->load(), 1);

  // The other way a stream ends: its data queue closes without an error.
  second.data->Close();
  FakeStream third = StreamNumber(3);
  EXPECT_TRUE(Logged("Channel is closed. Retrying..."));
  EXPECT_EQ(second.cancels->load(), 1);

  EXPECT_EQ(third.query.str(), "q-1");
  EXPECT_EQ(provider_->Creates().size(), 1u);
  // One for the stream error and one for the closed queue.
  EXPECT_EQ(counters.Delta(kDuringCollection), 2);
}

TEST_F(NaxtCollectorTest, APanicWhileReadingIsFollowedByANewStreamAfterTheRetryInterval) {
  // Gives the stream a data channel that fails the collector's cast, which is what raises the
  // panic.
  provider_->MistypeNextStream();
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  FakeStream broken = StreamNumber(1);
  clock_.BlockUntilPending(1);
  EXPECT_TRUE(Logged("Error in casting the data result channel from the naxt stream."));
  // The stream was never read, yet it is cancelled, because its canceller is in place before the
  // cast.
  EXPECT_EQ(broken.cancels->load(), 1);
  EXPECT_EQ(provider_->StreamCalls(), 1);
  // Unlike an ordinary stream error, a panic is followed by the full default wait of 30 seconds.
  clock_.Advance(std::chrono::seconds(30));
  FakeStream next = StreamNumber(2);
  ASSERT_TRUE(next.data->TrySend(NaxtResult(1, 1)));
  EXPECT_TRUE(Eventually([&] { return handler_->Posts().size() == 1; }));
}

TEST_F(NaxtCollectorTest, AStopWhileWaitingToRetryEndsTheCollector) {
  provider_->FailNextStream(base::Error::New("agent down"));
  Make();
  Send(SpecEvent(EType::NEW, 1, "NAXT"));
  clock_.BlockUntilPending(1);
  Send(SpecEvent(EType::DELETED, 1, "NAXT"));
  // The clock has not moved, so it was the stop that ended the wait.
  ASSERT_TRUE(Eventually([&] { return Logged("Naxt data collection has been cancelled"); }));
  // Twice the retry interval: a wait that had survived the stop would end here and show up as a
  // second stream call.
  clock_.Advance(std::chrono::seconds(60));
  Stop();
  EXPECT_EQ(provider_->StreamCalls(), 1);
}

TEST_F(NaxtCollectorTest, TheQuerySpecFileIsReadAtEachStart) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    const char* logged;
    std::size_t instances;
  };
  // A missing file and a JSON object where a list is wanted both fail the start. An empty list is
  // valid and gives a query without counter instances.
  const Case cases[] = {
      {"missing", nullptr, "Unable to read naxt query spec json file", 0},
      {"an object", R"({"counter": "x"})",
       "Could not un-marshal naxt query spec data into NaxtQuerySpec", 0},
      {"empty", "[]", nullptr, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    peldor::testing::TempDir dir;
    specFile_ = dir.File("naxtqueryspec.json");
    if (tc.content != nullptr) dir.Write("naxtqueryspec.json", tc.content);
    // A new provider starts its counts and query ids afresh, and the pool has to be rebuilt to
    // hand out this one.
    provider_ = std::make_shared<FakeNaxtProvider>();
    pool_ = std::make_shared<FakePool>(provider_);
    Make();
    Send(SpecEvent(EType::NEW, 1, "NAXT"));
    if (tc.logged != nullptr) {
      EXPECT_TRUE(Logged(tc.logged));
      EXPECT_TRUE(Logged("Received Error while starting the naxt collector"));
      EXPECT_TRUE(provider_->Creates().empty());
      // Nothing was stored: the next spec tries again and finds the file.
      dir.Write("naxtqueryspec.json", "[]");
      Send(SpecEvent(EType::NEW, 2, "NAXT"));
    }
    StreamNumber(1);
    // One creation in each case: a failed start never reached the provider, so only the second
    // spec's start is counted.
    ASSERT_EQ(provider_->Creates().size(), 1u);
    EXPECT_EQ(provider_->Creates()[0].CounterInstances.size(), tc.instances);
    Stop();
    // Stop() has cancelled the context, and a collector started on an ended one would stop before
    // opening a stream.
    NewContext();
  }
}

// The empty config lacks the query, the agent's record and the id. It is refused before a
// collector is built, so no thread starts and the unset handler and pool are not touched.
TEST(NaxtCollectorStart, MissingPartsAreRefused) {
  plogger::LogCapture log(Loggers());
  auto [collector, err] = startNaxtCollector({});
  EXPECT_EQ(collector, nullptr);
  EXPECT_EQ(err.Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil");
  EXPECT_NE(log.Text().find("Nil values supplied for init naxt collector"), std::string::npos);
}

}  // namespace
}  // namespace peldor::collectionmgr
