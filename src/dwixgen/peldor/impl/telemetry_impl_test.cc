// The telemetry service over the process's own registry, called through the local provider and
// the JSON-RPC handler on loopback as a client calls it.
#include "dwixgen/peldor/impl/telemetry_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/metrics/histogram.h"
#include "base/metrics/registry.h"
#include "base/metrics/summary.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixgen/peldor/telemetry.h"
#include "dwixruntime/data/data_value.h"
#include "introspect/telemetry.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

namespace data = dwixruntime::data;
namespace metrics = base::metrics;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kTelemetry = "com.tuvora.peldor.telemetry";
constexpr std::string_view kLists[] = {"counters", "gauges", "histograms", "summaries"};

// Takes doubles and integers alike, so a test that cares about the wire type checks Type() itself.
// Anything else records a failure and yields NaN, which compares equal to nothing.
double NumberOf(const data::DataValuePtr& v) {
  if (auto d = data::ValueAs<data::DoubleValue>(v)) return d->Value();
  if (auto i = data::ValueAs<data::IntegerValue>(v)) return static_cast<double>(i->Value());
  ADD_FAILURE() << "no number";
  return std::nan("");
}

// The names in each of the four lists of an answer.
std::map<std::string, std::vector<std::string>> NamesByList(const data::DataValuePtr& info) {
  std::map<std::string, std::vector<std::string>> names;
  for (std::string_view list : kLists) {
    // The entry is made before the list is read, so an empty list still has its key and the
    // expected maps must name all four.
    std::vector<std::string>& listed = names[std::string(list)];
    const data::DataValuePtr value = FieldOf(info, list);
    // A list with no metrics must still be sent as an empty list; leaving the field out is a
    // failure.
    EXPECT_TRUE(value != nullptr && value->Type() == data::LIST) << list << " is missing";
    for (const auto& item : ItemsOf(value)) listed.push_back(TextOf(FieldOf(item, "name")));
  }
  return names;
}

// With empty members this is a filter that is present but sets nothing, which differs from sending
// no filter at all.
std::string FilterInput(std::string_view members) {
  return OptionalStruct("filter", "com.tuvora.peldor.telemetry.filter_spec", members);
}

// Registered once for every test of the program: the process's registry keeps what it holds.
class TelemetryImplTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The counter and gauge are created under dotted, dashed names, but the tests read them back
    // in registry form: "t.a-count" becomes "t:a_count" and "t.g" becomes "t:g". The histogram and
    // summary are registered directly, under names already in that form.
    auto counter = introspect::GetOrCreateTelemetryCounter("t.a-count");
    for (int i = 0; i < 3; ++i) counter->Inc(1);
    introspect::GetOrCreateTelemetryGauge("t.g")->Update(2.5);

    // The summary is given this clock as a raw pointer, so the clock is made first and must
    // outlive it. No test advances it, so the hundred observations stay inside the summary's
    // window.
    clock_ = std::make_unique<base::FakeClock>();
    histogram_ = std::make_shared<metrics::Histogram>(
        metrics::HistogramOpts{.name = "t:h", .help = "test", .buckets = {1, 5}});
    metrics::DefaultRegistry().MustRegister(histogram_);
    // With bounds 1 and 5, the value 0.5 falls under the first and 3 under the second; the sum is
    // 3.5.
    histogram_->Observe(0.5);
    histogram_->Observe(3);

    summary_ = std::make_shared<metrics::Summary>(
        metrics::SummaryOpts{.name = "t:s",
                             .help = "test",
                             .objectives = {{0.5, 0.05}, {0.99, 0.001}},
                             .clock = clock_.get()});
    metrics::DefaultRegistry().MustRegister(summary_);
    // The values 1 to 100 sum to 100 * 101 / 2 = 5050, with a median near 50 and a 99th percentile
    // near 99.
    for (int v = 1; v <= 100; ++v) summary_->Observe(v);
  }
  static void TearDownTestSuite() {
    // The metrics leave the registry before the summary and then its clock are released, so that
    // no later snapshot reaches a summary whose clock is gone.
    metrics::DefaultRegistry().Unregister(histogram_);
    metrics::DefaultRegistry().Unregister(summary_);
    summary_.reset();
    clock_.reset();
  }

  // Empty members send no filter. A failed call is recorded but the reply is still returned, so
  // the test goes on.
  dwixruntime::provider::ProviderOverLoopback::Reply Get(std::string_view members = "") {
    auto reply = served->Call(kTelemetry, "get", OperationInput(members));
    EXPECT_TRUE(reply.result.IsSuccess()) << members << reply.body;
    return reply;
  }

  // Each test gets its own served provider, while the metrics below are static and shared by the
  // suite.
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewTelemetryApiInterface(std::make_shared<TelemetryImpl>())});

  static inline std::unique_ptr<base::FakeClock> clock_;
  static inline std::shared_ptr<metrics::Histogram> histogram_;
  static inline std::shared_ptr<metrics::Summary> summary_;
};

TEST_F(TelemetryImplTest, APrefixInRegistryFormAnswersExactlyItsMetrics) {
  // The colon ends the prefix, so only names in this group match, and the lists can be compared
  // exactly even though the registry is shared by the whole process.
  auto reply = Get(FilterInput(R"("prefix":{"OPTIONAL":"t:"})"));
  const data::DataValuePtr info = reply.result.Output();
  EXPECT_EQ(NamesByList(info),
            (std::map<std::string, std::vector<std::string>>{{"counters", {"t:a_count"}},
                                                             {"gauges", {"t:g"}},
                                                             {"histograms", {"t:h"}},
                                                             {"summaries", {"t:s"}}}));

  const data::DataValuePtr counter = ItemsOf(FieldOf(info, "counters"))[0];
  // The wire types differ by kind: a counter's count is a double, a histogram's is an integer.
  // NumberOf would accept either, hence the separate checks.
  ASSERT_EQ(FieldOf(counter, "count")->Type(), data::DOUBLE);
  EXPECT_EQ(NumberOf(FieldOf(counter, "count")), 3);
  EXPECT_EQ(NumberOf(FieldOf(ItemsOf(FieldOf(info, "gauges"))[0], "value")), 2.5);

  const data::DataValuePtr histogram = ItemsOf(FieldOf(info, "histograms"))[0];
  ASSERT_EQ(FieldOf(histogram, "count")->Type(), data::INTEGER);
  EXPECT_EQ(NumberOf(FieldOf(histogram, "count")), 2);
  EXPECT_EQ(NumberOf(FieldOf(histogram, "sum")), 3.5);
  std::map<double, double> buckets;
  for (const auto& bucket : ItemsOf(FieldOf(histogram, "buckets"))) {
    buckets[NumberOf(FieldOf(bucket, "upper_bound"))] = NumberOf(FieldOf(bucket, "count"));
  }
  // Bucket counts are cumulative: the bound 1 covers only 0.5, while the bound 5 covers both 0.5
  // and 3.
  EXPECT_EQ(buckets, (std::map<double, double>{{1, 1}, {5, 2}}));

  const data::DataValuePtr summary = ItemsOf(FieldOf(info, "summaries"))[0];
  EXPECT_EQ(NumberOf(FieldOf(summary, "count")), 100);
  EXPECT_EQ(NumberOf(FieldOf(summary, "sum")), 5050);
  // The tolerances follow the summary's objectives: 0.5 with an error of 0.05 allows ranks 45 to
  // 55 out of 100, and 0.99 with 0.001 stays within one of 99.
  EXPECT_NEAR(NumberOf(FieldOf(summary, "median")), 50, 5);
  EXPECT_NEAR(NumberOf(FieldOf(summary, "p99")), 99, 1);
  // Quantiles the summary does not track.
  for (std::string_view field : {"min", "max", "p75", "p95", "p999"}) {
    EXPECT_EQ(NumberOf(FieldOf(summary, field)), 0) << field;
  }
}

TEST_F(TelemetryImplTest, ADottedPrefixFindsNothingAndNoPrefixFindsAll) {
  // The prefix is compared with the registry form of the names, so "t." misses even the gauge that
  // was created as "t.g".
  auto dotted = Get(FilterInput(R"("prefix":{"OPTIONAL":"t."})"));
  for (const auto& [list, names] : NamesByList(dotted.result.Output())) {
    EXPECT_TRUE(names.empty()) << list;
  }
  // No filter and a filter without members must both mean everything.
  for (const std::string& input : {std::string(), FilterInput("")}) {
    auto all = NamesByList(Get(input).result.Output());
    // This suite creates a single counter, so more than one shows that the rest of the process's
    // metrics are included.
    EXPECT_GT(all["counters"].size(), 1u) << input;
    EXPECT_NE(std::find(all["histograms"].begin(), all["histograms"].end(), "t:h"),
              all["histograms"].end())
        << input;
    EXPECT_NE(std::find(all["summaries"].begin(), all["summaries"].end(), "t:s"),
              all["summaries"].end())
        << input;
  }
}

TEST_F(TelemetryImplTest, TypesFillOnlyTheListsTheyName) {
  using Lists = std::map<std::string, std::vector<std::string>>;
  // Each case pairs the types sent with the lists expected. An empty array counts as no
  // restriction, whereas an array of unknown kinds gives four empty lists. Kinds are matched by
  // exact case, so "gauges" adds nothing next to "HISTOGRAMS".
  const std::pair<std::string_view, Lists> cases[] = {
      {R"(["GAUGES"])",
       {{"counters", {}}, {"gauges", {"t:g"}}, {"histograms", {}}, {"summaries", {}}}},
      {R"(["COUNTERS","SUMMARIES"])",
       {{"counters", {"t:a_count"}}, {"gauges", {}}, {"histograms", {}}, {"summaries", {"t:s"}}}},
      {R"([])",
       {{"counters", {"t:a_count"}},
        {"gauges", {"t:g"}},
        {"histograms", {"t:h"}},
        {"summaries", {"t:s"}}}},
      // Kinds outside the four pass the bindings and fill nothing.
      {R"(["METERS"])", {{"counters", {}}, {"gauges", {}}, {"histograms", {}}, {"summaries", {}}}},
      {R"(["gauges","HISTOGRAMS"])",
       {{"counters", {}}, {"gauges", {}}, {"histograms", {"t:h"}}, {"summaries", {}}}},
  };
  for (const auto& [types, expected] : cases) {
    // The prefix stays the same in each case, which keeps the process's other metrics out of the
    // exact comparison.
    auto reply = Get(FilterInput(R"("prefix":{"OPTIONAL":"t:"},"types":{"OPTIONAL":)" +
                                 std::string(types) + "}"));
    EXPECT_EQ(NamesByList(reply.result.Output()), expected) << types;
  }
}

TEST_F(TelemetryImplTest, ValuesJsonCannotCarryAreLeftOutOrReadZero) {
  // These gauges stay registered after the test. Their registry names begin with "t_mend:", which
  // the prefix "t:" does not match, so they cannot disturb the exact lists of the other tests.
  introspect::GetOrCreateTelemetryGauge("t-mend.nan")->Update(std::nan(""));
  introspect::GetOrCreateTelemetryGauge("t-mend.inf")
      ->Update(std::numeric_limits<double>::infinity());
  // A finite gauge under the same prefix shows that the other two are dropped for their values,
  // not because the prefix missed them.
  introspect::GetOrCreateTelemetryGauge("t-mend.kept")->Update(1);
  base::FakeClock clock;
  auto emptied =
      std::make_shared<metrics::Summary>(metrics::SummaryOpts{.name = "t_mend:emptied",
                                                              .help = "test",
                                                              .max_age = std::chrono::minutes(1),
                                                              .clock = &clock});
  metrics::DefaultRegistry().MustRegister(emptied);
  emptied->Observe(4);
  emptied->Observe(6);
  // Past the whole window: its quantiles read NaN.
  clock.Advance(std::chrono::minutes(2));

  auto reply = Get(FilterInput(R"("prefix":{"OPTIONAL":"t_mend:"})"));
  // Unregistered right after the call, ahead of the ASSERT below that may return early: the
  // summary uses the local clock, which is gone once the test ends.
  metrics::DefaultRegistry().Unregister(emptied);
  const data::DataValuePtr info = reply.result.Output();
  EXPECT_EQ(NamesByList(info),
            (std::map<std::string, std::vector<std::string>>{{"counters", {}},
                                                             {"gauges", {"t_mend:kept"}},
                                                             {"histograms", {}},
                                                             {"summaries", {"t_mend:emptied"}}}));
  const auto summaries = ItemsOf(FieldOf(info, "summaries"));
  ASSERT_EQ(summaries.size(), 1u);
  // Count and sum cover the summary's whole life, so the two observations still give 2 and 4 + 6 =
  // 10 after the window has passed. Only the quantiles are affected, and their NaN is sent as 0.
  EXPECT_EQ(NumberOf(FieldOf(summaries[0], "count")), 2);
  EXPECT_EQ(NumberOf(FieldOf(summaries[0], "sum")), 10);
  for (std::string_view field : {"min", "max", "median", "p75", "p95", "p99", "p999"}) {
    EXPECT_EQ(NumberOf(FieldOf(summaries[0], field)), 0) << field;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
