// The peer collector with a pool lending a provider whose streams the test feeds and a dispatcher
// that records what it is posted: the stream it opens, what it posts, the DURV conversion and
// when it opens the stream again.
#include "collectionmgr/peer_collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/escape.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/prometheus_response.h"
#include "dwixruntime/data/scalar_values.h"
#include "plogger/log_capture.h"
#include "statsprovider/not_supported.h"
#include "testing/eventually.h"
#include "testing/metric_values.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::Eventually;
using peldor::testing::MetricValue;
using peldor_dwix_client_bindings::DataStreamResult;

// The tests play the peer: they wait until the collector has opened a stream, push results or
// errors into that stream's channels and then check what reached the dispatcher, the log and the
// counters. The collector works on its own task, so checks of its effects first wait for a stream,
// a post or a counter. Retry pauses run on a fake clock and pass when a test advances it. Counters
// outlive a single test, so each expectation is a difference from a value read at the start. Some
// tests call the DURV conversion, the address parsing or the manager's Start directly.
constexpr const char* kPeerDurvCount = "collectionmgr:peldor:success_receive_durv_data_count";
// Counters are registered with dots and dashes but looked up with colons and underscores:
// "collectionmgr.peldor.error-during-data-collection-count" is read under this name. Renaming a
// counter means changing both spellings.
constexpr const char* kPeerErrorCount = "collectionmgr:peldor:error_during_data_collection_count";
constexpr const char* kPeerOpenErrorCount = "collectionmgr:peldor:error_opening_stream_count";
constexpr const char* kPeerPostedCount = "collectionmgr:peldor:success_post_data_from_oap_count";
constexpr const char* kPeerSpillCount =
    "collectionmgr:peldor:data_spill_during_post_data_from_oap_count";

using PeerStream = FakeStreamOf<DataStreamResult>;
using FakePeldorProvider = FakeStreamingProvider<DataStreamResult>;

// Posts arrive on the collector's task while the test reads them, so one mutex guards both the
// list and the answer.
class RecordingDispatcher final : public oapdatadispatcher::Interface {
 public:
  // Records the payload before answering, so a refused post shows up in Posts() as well; the DURV
  // test depends on that.
  bool PostData(std::shared_ptr<oapdatadispatcher::DataPayload> payload) override {
    std::lock_guard lock(mu_);
    posted_.push_back(*payload);
    return accept_;
  }
  void Refuse() {
    std::lock_guard lock(mu_);
    accept_ = false;
  }
  // Returns a copy made under the lock, so a test can index it while further posts arrive.
  std::vector<oapdatadispatcher::DataPayload> Posts() const {
    std::lock_guard lock(mu_);
    return posted_;
  }

 private:
  mutable std::mutex mu_;
  bool accept_ = true;
  std::vector<oapdatadispatcher::DataPayload> posted_;
};

// Overrides only the endpoint lookup, so a test chooses the peer's address through the URL it
// passes in.
class EndpointHelper final : public inventorytest::FailingApplianceHelper {
 public:
  explicit EndpointHelper(std::string url) : url_(std::move(url)) {}
  std::string GetSltsaEndpointURL(const base::Context&) override { return url_; }

 private:
  const std::string url_;
};

// Takes type, id, scheme, while the pcommon::ResourceID literals below put the scheme before the
// id: Rid("HOST", "host-3", "moid") is expected as {"", "HOST", "moid", "host-3"}.
peldor_dwix_client_bindings::RsrcId Rid(std::string type, std::string id, std::string scheme) {
  peldor_dwix_client_bindings::RsrcId rid;
  rid.Type_ = std::move(type);
  rid.IdValue = std::move(id);
  rid.Scheme = std::move(scheme);
  return rid;
}

// Without an appliance the field stays empty, which makes the collector fill in its own.
DataStreamResult Result(peldor_dwix_client_bindings::RsrcId provider, std::string text,
                        std::optional<peldor_dwix_client_bindings::RsrcId> appliance = {}) {
  DataStreamResult result;
  result.Provider.Provider = std::move(provider);
  result.Provider.Appliance = std::move(appliance);
  result.Data = std::make_shared<dwixruntime::data::StringValue>(std::move(text));
  return result;
}

// The Prometheus text is embedded as an escaped JSON string, the only type of "response" the
// conversion accepts. The provider type DURV is what sends a result through that conversion.
DataStreamResult Durv(std::string_view prometheusText) {
  std::string text = R"({"query":"q-1","timestamp":"2024-05-01T12:34:56Z","response":)";
  base::json::AppendQuoted(text, prometheusText);
  text += '}';
  return Result(Rid("DURV", "durv-1", "guid"), std::move(text));
}

// Gives a marker instead of throwing when the payload holds another alternative, so a wrong kind
// appears as a readable mismatch.
std::string DataText(const oapdatadispatcher::DataPayload& payload) {
  const auto* raw = std::get_if<base::json::RawMessage>(&payload.Data);
  return raw != nullptr ? raw->value : "<not raw>";
}

// Member order matters: pool_ is built from provider_, and collector_ comes last so that it is
// destroyed before the clock it points to.
class PeerCollectorTest : public ::testing::Test {
 public:
  void SetUp() override { std::tie(ctx_, cancel_) = base::WithCancel(base::Context::Background()); }
  // Cancels first, so the task is told to end before the collector is released.
  void TearDown() override {
    cancel_();
    collector_.reset();
  }

  // Hands back the error instead of asserting, so that a test can also examine a refused address.
  base::Result<std::shared_ptr<collectorInterface>> Init(
      std::string url = "https://appl.example:8443/x", int64_t retryIntervalSec = 0) {
    return initPeldorTypeCollector({
        .providerPool = pool_,
        .sltsaHelper = std::make_shared<EndpointHelper>(std::move(url)),
        .inventory = std::make_shared<FixedUuidInventory>(),
        .retryIntervalSec = retryIntervalSec,
        .ctx = ctx_,
        .actionOnPanic = util::recoverable::OnPanicRecoverSilently,
        .oapDataDispatcher = dispatcher_,
        .telemetry = std::make_shared<const peldorTelemetry>(),
        .gatewayID = "gw-7",
        .clock = &clock_,
    });
  }
  // Returns void because gtest's fatal assertions require it; the same holds for Feed and Fail.
  void Start(int64_t retryIntervalSec = 0) {
    auto [collector, err] = Init("https://appl.example:8443/x", retryIntervalSec);
    ASSERT_FALSE(err) << err.Text();
    collector_ = collector;
  }
  // Waits for at least n streams, after which Stream(n - 1) is a valid index.
  bool WaitStreams(size_t n) const {
    return Eventually([&] { return provider_->Streams().size() >= n; });
  }
  bool WaitPosts(size_t n) const {
    return Eventually([&] { return dispatcher_->Posts().size() >= n; });
  }
  // Returns a copy, but its channels and cancel count are reached through pointers, so a later
  // read of *Stream(i).cancels sees the current count.
  PeerStream Stream(size_t i) const { return provider_->Streams().at(i); }
  void Feed(size_t stream, DataStreamResult result) const {
    ASSERT_TRUE(Stream(stream).data->Send(base::Context::Background(), std::move(result)));
  }
  // Errors travel on a channel of their own, so their order relative to fed data is not fixed; a
  // test that needs the data read first must wait for its post.
  void Fail(size_t stream) const {
    ASSERT_TRUE(
        Stream(stream).errs->Send(base::Context::Background(), base::Error::New("stream broke")));
  }

  // Declared first and so destroyed last, which lets it capture what the collector logs while it
  // is being torn down.
  plogger::LogCapture log_{Loggers()};
  base::FakeClock clock_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::shared_ptr<FakePeldorProvider> provider_ = std::make_shared<FakePeldorProvider>();
  std::shared_ptr<FakePool> pool_ = std::make_shared<FakePool>(provider_);
  std::shared_ptr<RecordingDispatcher> dispatcher_ = std::make_shared<RecordingDispatcher>();
  std::shared_ptr<collectorInterface> collector_;
};

TEST_F(PeerCollectorTest, OpensThePeersStreamUnderTheGatewaysName) {
  Start();
  ASSERT_TRUE(WaitStreams(1));
  EXPECT_EQ(pool_->Rid(), (pcommon::RsrcId{"PELDOR", "u-1", "guid"}));
  ASSERT_NE(pool_->Peldor(), nullptr);
  EXPECT_EQ(pool_->Peldor()->DNSName, "appl.example");
  EXPECT_EQ(pool_->Peldor()->Port, "8443");
  EXPECT_EQ(pool_->Peldor()->IdValue, "");
  EXPECT_EQ(pool_->Cause(), 5);
  const PeerStream stream = Stream(0);
  EXPECT_FALSE(stream.withQuery);
  // The client id is a fixed prefix followed by the configured gateway id, "gw-7".
  EXPECT_EQ(stream.spec.ClientId, "peldor_gateway_gw-7");
  EXPECT_EQ(stream.spec.Buffer, std::optional<int64_t>(1000));
  EXPECT_EQ(stream.spec.Interval, 0);
  EXPECT_FALSE(stream.spec.Timeout.has_value());
  EXPECT_EQ(collector_->getAcqSpecIds(), std::set<dbs::DbID>{});
}

TEST_F(PeerCollectorTest, ResultsReachTheDispatcherWithTheirProviderAndAppliance) {
  const double posted = MetricValue(kPeerPostedCount);
  Start();
  ASSERT_TRUE(WaitStreams(1));
  Feed(0, Result(Rid("HOST", "host-3", "moid"), R"({"v":1})", Rid("SLTSA", "a-1", "guid")));
  Feed(0, Result(Rid("HOST", "host-4", "moid"), R"({"v":2})"));
  ASSERT_TRUE(WaitPosts(2));
  // The collector counts a post after the dispatcher has taken it.
  ASSERT_TRUE(Eventually([&] { return MetricValue(kPeerPostedCount) - posted >= 2; }));

  const auto posts = dispatcher_->Posts();
  EXPECT_EQ(posts[0].Provider, (pcommon::ResourceID{"", "HOST", "moid", "host-3"}));
  EXPECT_EQ(posts[0].Appliance, (pcommon::ResourceID{"", "SLTSA", "guid", "a-1"}));
  EXPECT_EQ(DataText(posts[0]), R"({"v":1})");
  // The second result named no appliance, so the collector supplied its own, with the same id
  // "u-1" that the pool was asked for.
  EXPECT_EQ(posts[1].Appliance, (pcommon::ResourceID{"", "SLTSA", "guid", "u-1"}));
  EXPECT_EQ(DataText(posts[1]), R"({"v":2})");
  // The gateway id goes into the stream's client id and is not copied into the payload.
  EXPECT_EQ(posts[0].GatewayID, "");
  EXPECT_GE(MetricValue(kPeerPostedCount) - posted, 2);
}

TEST_F(PeerCollectorTest, ADurvResultIsPostedWithItsMetricFamiliesEvenWhenRefused) {
  const double durv = MetricValue(kPeerDurvCount);
  const double spilled = MetricValue(kPeerSpillCount);
  // Set before the collector starts, so that the very first post is refused.
  dispatcher_->Refuse();
  Start();
  ASSERT_TRUE(WaitStreams(1));
  Feed(0, Durv("# HELP req_total Requests.\n# TYPE req_total counter\n"
               "req_total{code=\"200\"} 7 1714566896000\n"));
  ASSERT_TRUE(WaitPosts(1));
  // The spill is counted last, after the dispatcher has refused the post.
  ASSERT_TRUE(Eventually([&] { return MetricValue(kPeerSpillCount) - spilled >= 1; }));

  const std::string text = DataText(dispatcher_->Posts()[0]);
  EXPECT_NE(text.find(R"("query":"q-1","timestamp":"2024-05-01T12:34:56Z")"), std::string::npos)
      << text;
  // A counter has type 0. The sample's timestamp, 1714566896000 ms, is 2024-05-01T12:34:56Z and is
  // passed through unchanged. The closing braces end the family, the response and the whole
  // document, so "response" is the last member.
  EXPECT_NE(text.find(R"("response":{"req_total":{"name":"req_total","help":"Requests.","type":0,)"
                      R"("metric":[{"label":[{"name":"code","value":"200"}],"counter":{"value":7},)"
                      R"("timestamp_ms":1714566896000}]}}})"),
            std::string::npos)
      << text;
  // The result counts as received although the dispatcher refused it.
  EXPECT_EQ(MetricValue(kPeerDurvCount) - durv, 1);
  EXPECT_EQ(MetricValue(kPeerSpillCount) - spilled, 1);
  EXPECT_NE(log_.Text().find("Posting of data to oap dispatcher failed"), std::string::npos);
}

TEST_F(PeerCollectorTest, FamiliesAreWrittenInTheClientDataModel) {
  struct Case {
    const char* name;
    const char* prometheus;
    const char* response;
  };
  // The second case feeds z_gauge, a_sum, u_other and expects them sorted by name. u_other has no
  // TYPE line and so becomes untyped, number 3. In the first case the "+Inf" bucket repeats the
  // sample count, 3.
  const Case cases[] = {
      {"a histogram without help or labels keeps its +Inf bucket last",
       "# TYPE lat histogram\nlat_bucket{le=\"0.5\"} 2\nlat_bucket{le=\"+Inf\"} 3\n"
       "lat_sum 1.5\nlat_count 3\n",
       R"({"lat":{"name":"lat","type":4,"metric":[{"histogram":{"sample_count":3,)"
       R"("sample_sum":1.5,"bucket":[{"cumulative_count":2,"upper_bound":0.5},)"
       R"({"cumulative_count":3,"upper_bound":"+Inf"}]}}]}})"},
      {"families come by name; values that are not numbers become strings",
       "# TYPE z_gauge gauge\nz_gauge NaN\n# TYPE a_sum summary\na_sum{quantile=\"0.5\"} +Inf\n"
       "a_sum_sum 1\na_sum_count 1\nu_other -Inf\n",
       R"({"a_sum":{"name":"a_sum","type":2,"metric":[{"summary":{"sample_count":1,)"
       R"("sample_sum":1,"quantile":[{"quantile":0.5,"value":"+Inf"}]}}]},)"
       R"("u_other":{"name":"u_other","type":3,"metric":[{"untyped":{"value":"-Inf"}}]},)"
       R"("z_gauge":{"name":"z_gauge","type":1,"metric":[{"gauge":{"value":"NaN"}}]}})"},
      {"an empty text has no families", "", "{}"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // "extra" is no member of the execute result and must vanish, while "snapshots" and "messages"
    // appear as empty arrays although the input lacks them.
    std::string input = R"({"query":"q","timestamp":"2024-05-01T12:34:56Z","extra":1,"response":)";
    base::json::AppendQuoted(input, tc.prometheus);
    input += '}';
    auto [out, err] = parsePrometheusResponse(input);
    ASSERT_FALSE(err) << err.Text();
    // Compares the whole text, so the order of the members is fixed too.
    EXPECT_EQ(out, R"({"query":"q","timestamp":"2024-05-01T12:34:56Z","snapshots":[],)"
                   R"("messages":[],"response":)" +
                       std::string(tc.response) + "}");
  }
}

TEST_F(PeerCollectorTest, UnreadableDurvResponsesFail) {
  struct Case {
    const char* input;
    const char* error;
    const char* logged;
  };
  // An empty error means that any error will do; a null log text means that the log is not
  // checked. The inputs fail in turn at the type check, the JSON decoding and the Prometheus
  // parsing.
  const Case cases[] = {
      {R"({"response":{"a":1}})", "Response type is expected to be of string type", nullptr},
      {R"({"response":)", "", "Error while unmarshalling the prometheus data"},
      {R"({"response":"metric{ 1\n"})", "",
       "Error while parsing the response from prometheus endpoint"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.input);
    // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
    // check.
    plogger::LogCapture log(Loggers());
    auto [out, err] = parsePrometheusResponse(tc.input);
    ASSERT_TRUE(err);
    if (*tc.error != '\0') {
      EXPECT_EQ(err.Text(), tc.error);
    }
    if (tc.logged != nullptr) {
      EXPECT_NE(log.Text().find(tc.logged), std::string::npos) << log.Text();
    }
  }
}

TEST_F(PeerCollectorTest, ADurvResponseThatIsNoTextReopensAtOnceWithoutPosting) {
  const double errors = MetricValue(kPeerErrorCount);
  Start();
  ASSERT_TRUE(WaitStreams(1));
  Feed(0, Result(Rid("DURV", "durv-1", "guid"), R"({"response":{"a":1}})"));
  // The clock is never advanced here, so a second stream proves that no retry pause was taken.
  ASSERT_TRUE(WaitStreams(2));
  EXPECT_TRUE(Eventually([&] { return *Stream(0).cancels >= 1; }));
  EXPECT_TRUE(dispatcher_->Posts().empty());
  EXPECT_EQ(MetricValue(kPeerErrorCount) - errors, 1);
}

TEST_F(PeerCollectorTest, AResultThatIsNoTextReopensAtOnce) {
  Start();
  ASSERT_TRUE(WaitStreams(1));
  DataStreamResult result = Result(Rid("HOST", "host-3", "moid"), "");
  // Replaces only the data, so the type of the value is the single thing wrong with this result.
  result.Data = std::make_shared<dwixruntime::data::IntegerValue>(7);
  Feed(0, std::move(result));
  ASSERT_TRUE(WaitStreams(2));
  EXPECT_NE(log_.Text().find("Unable to convert the raw data to string"), std::string::npos);
  EXPECT_TRUE(dispatcher_->Posts().empty());
}

// An interval of 0 stands for the default of 30 seconds; 45 is used as given.
TEST_F(PeerCollectorTest, AStreamThatFailsBeforeAnyResultIsReopenedAfterTheRetryInterval) {
  struct Case {
    int64_t retryIntervalSec;
    int waitSec;
  };
  for (const Case& tc : {Case{0, 30}, Case{45, 45}}) {
    SCOPED_TRACE(tc.retryIntervalSec);
    // Each case gets a new provider so that stream indexes and call counts start from zero, and a
    // new pool because the old one still lends the previous provider.
    provider_ = std::make_shared<FakePeldorProvider>();
    pool_ = std::make_shared<FakePool>(provider_);
    Start(tc.retryIntervalSec);
    ASSERT_TRUE(WaitStreams(1));
    Fail(0);
    // The retry timer must exist before the clock moves; an earlier advance would not count
    // towards the pause.
    clock_.BlockUntilPending(1);
    // Stops one second short, at 29 or 44 seconds, to show that the stream is not reopened early.
    clock_.Advance(std::chrono::seconds(tc.waitSec - 1));
    EXPECT_EQ(provider_->StreamCalls(), 1);
    clock_.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(WaitStreams(2));
    EXPECT_EQ(*Stream(0).cancels, 1);
    // Releasing the collector waits for its task, so the cancel count can be read at once.
    collector_.reset();
    EXPECT_EQ(*Stream(1).cancels, 1);
  }
}

TEST_F(PeerCollectorTest, AStreamThatDeliveredIsReopenedAtOnce) {
  Start();
  ASSERT_TRUE(WaitStreams(1));
  Feed(0, Result(Rid("HOST", "host-3", "moid"), "1"));
  // The result must have been processed before the error is sent; otherwise the stream could fail
  // as one that delivered nothing and wait for the clock.
  ASSERT_TRUE(WaitPosts(1));
  Fail(0);
  ASSERT_TRUE(WaitStreams(2));
  Feed(1, Result(Rid("HOST", "host-3", "moid"), "2"));
  ASSERT_TRUE(WaitPosts(2));
  // A closed data channel ends the reading just as an error does, and this stream had delivered,
  // so it too is replaced without a pause.
  Stream(1).data->Close();
  ASSERT_TRUE(WaitStreams(3));
  EXPECT_NE(log_.Text().find("Error in receiving the data from the peldor stream result channel"),
            std::string::npos);
}

TEST_F(PeerCollectorTest, AFailingOpeningIsCountedAndTriedAgainAfterTheRetryInterval) {
  const double openErrors = MetricValue(kPeerOpenErrorCount);
  provider_->FailNextStream(base::Error::New("peer refused"));
  Start();
  // A failed opening raises the call count but adds no stream, hence the wait on StreamCalls here
  // and on the first stream further down.
  ASSERT_TRUE(Eventually([&] { return provider_->StreamCalls() == 1; }));
  // Once the retry timer is pending the failure has already been counted, so the counter needs no
  // polling.
  clock_.BlockUntilPending(1);
  EXPECT_EQ(MetricValue(kPeerOpenErrorCount) - openErrors, 1);
  clock_.Advance(std::chrono::seconds(30));
  ASSERT_TRUE(WaitStreams(1));
  EXPECT_NE(log_.Text().find("Exception in creating stream for peldor data collection"),
            std::string::npos);
}

TEST_F(PeerCollectorTest, APanicWhileReadingIsFollowedByANewStreamAfterTheRetryInterval) {
  // The mistyped stream opens normally and makes the reading panic; the fixture's panic action
  // recovers, so the collector goes on to its retry pause.
  provider_->MistypeNextStream();
  Start();
  ASSERT_TRUE(WaitStreams(1));
  clock_.BlockUntilPending(1);
  EXPECT_EQ(provider_->StreamCalls(), 1);
  clock_.Advance(std::chrono::seconds(30));
  ASSERT_TRUE(WaitStreams(2));
  // The broken stream is still cancelled, exactly once, although its reading ended in a panic.
  EXPECT_EQ(*Stream(0).cancels, 1);
}

TEST_F(PeerCollectorTest, StoppingEndsTheCollector) {
  Start();
  ASSERT_TRUE(WaitStreams(1));
  collector_->stopDataCollection();
  // Stopping does not wait for the task, so its end is polled; after that the cancel count is
  // final.
  EXPECT_TRUE(Eventually([&] { return collector_->taskEnded(); }));
  EXPECT_EQ(*Stream(0).cancels, 1);
}

TEST_F(PeerCollectorTest, AnEndpointWithoutAPortIsRefused) {
  auto [collector, err] = Init("https://appl.example/x");
  EXPECT_EQ(collector, nullptr);
  EXPECT_EQ(err.Text(), "address appl.example: missing port in address");

  // A null helper is reported as an error and not dereferenced.
  auto [none, missing] = buildPeldorSLTSAInstance(base::Context::Background(), nullptr);
  EXPECT_EQ(missing.Text(), "empty sltsa helper");
}

TEST(PeerCollectorStart, TheOnPremAgentStopsWhenThePeerCannotBeReached) {
  plogger::LogCapture log(Loggers());
  Config c;
  c.AcqSpecManager = std::make_shared<FakeAcqSpecManager>();
  c.ProviderPool = std::make_shared<FakePool>(std::make_shared<FakePeldorProvider>());
  c.Inventory = std::make_shared<FixedUuidInventory>();
  c.OapDataDispatcher = std::make_shared<RecordingDispatcher>();
  c.RuntimeEnv = "OrlakAgentPlatform";
  c.OapProviderID = "onprem";
  // The URL has no port, so building the collector already fails, before any stream is asked for.
  c.SltsaHelper = std::make_shared<EndpointHelper>("https://appl.example/x");
  // Outside the fixture this is the manager's Start, which turns the failed setup into a panic.
  EXPECT_THROW(Start(c), base::Panic);
  EXPECT_NE(log.Text().find("Error in starting peldor collector"), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace peldor::collectionmgr
