/*
 * Checks what a snapshot hands its consumer and which families it leaves out. One group of tests
 * registers real metrics in the process-wide registry and reads them back by registry-form name,
 * through a helper that copies one metric's values out of the callback. The other group skips the
 * registry and passes hand-built families straight to the per-family checks, so that malformed
 * ones can be tried. Registered metrics stay for the life of the process, so these tests use names
 * of their own.
 */
#include "introspect/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/metrics/histogram.h"
#include "base/metrics/registry.h"
#include "base/metrics/vec.h"
#include "introspect/telemetry.h"
#include "introspect/test_log.h"

namespace peldor::introspect {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace metrics = base::metrics;

// Every snapshot of one name from a full snapshot, as a copy of what the consumer saw.
struct Seen {
  // Stays 0 when the name was skipped, which tells an absent metric from one whose value is 0.
  int calls = 0;
  std::string kind;
  double value = 0;
  uint64_t count = 0;
  double sum = 0;
  std::map<double, double> quantiles;
  std::map<double, uint64_t> buckets;
};

// Takes a full snapshot per call and keeps the one name asked for. The lambda may hold `seen` by
// reference because the consumer runs before FullTelemetrySnapshot returns. The values are copied
// out since a snapshot is valid only during its call.
Seen SnapshotOf(const std::string& name) {
  Seen seen;
  FullTelemetrySnapshot([&](const std::string& n, const MetricSnapshot& s) {
    if (n != name) return;
    ++seen.calls;
    if (auto* c = dynamic_cast<const CounterSnapshot*>(&s)) {
      seen.kind = "counter";
      seen.value = c->CounterVal();
    } else if (auto* g = dynamic_cast<const GaugeSnapshot*>(&s)) {
      seen.kind = "gauge";
      seen.value = g->GaugeVal();
    } else if (auto* h = dynamic_cast<const HistogramSnapshot*>(&s)) {
      seen.kind = "histogram";
      seen.count = h->GetHistogramCount();
      seen.sum = h->GetHistogramSum();
      seen.buckets = h->GetHistogramBuckets();
    } else if (auto* m = dynamic_cast<const SummarySnapshot*>(&s)) {
      seen.kind = "summary";
      seen.count = m->GetSummaryCount();
      seen.sum = m->GetSummarySum();
      seen.quantiles = m->GetSummaryQuantiles();
    }
  });
  return seen;
}

TEST(SnapshotTest, SummaryOfOneToThousand) {
  auto s = GetOrCreateTelemetrySummary("snap.summary");
  for (int i = 1; i <= 1000; ++i) s->Update(i);
  Seen seen = SnapshotOf("snap:summary");
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.kind, "summary");
  EXPECT_EQ(seen.count, 1000u);
  // 1 + 2 + ... + 1000 = 1000 * 1001 / 2 = 500500. The two end quantiles below are exact, while
  // the inner ones are held only to a range, so an estimate passes.
  EXPECT_EQ(seen.sum, 500500);
  ASSERT_EQ(seen.quantiles.size(), 7u);
  EXPECT_EQ(seen.quantiles[0], 1);
  EXPECT_EQ(seen.quantiles[1], 1000);
  EXPECT_GE(seen.quantiles[0.5], 450);
  EXPECT_LE(seen.quantiles[0.5], 550);
  EXPECT_GE(seen.quantiles[0.99], 980);
}

TEST(SnapshotTest, CounterGaugeGaugeFuncAndHistogram) {
  GetOrCreateTelemetryCounter("snap.counter")->Inc(3);
  GetOrCreateTelemetryGauge("snap.gauge")->Update(-2.5);
  GetOrCreateTelemetryGaugeFunc("snap.func", [] { return 9.0; });
  auto h = std::make_shared<metrics::Histogram>(
      metrics::HistogramOpts{.name = "snap:histogram", .help = "", .buckets = {1, 10}});
  metrics::DefaultRegistry().MustRegister(h);
  // Buckets are cumulative: 0.5 counts under bounds 1 and 10, and 5 under 10 only, which gives {1:
  // 1, 10: 2}. 50 lies above both bounds, so it shows only in the count of 3 and the sum of 55.5.
  h->Observe(0.5);
  h->Observe(5);
  h->Observe(50);

  Seen c = SnapshotOf("snap:counter");
  EXPECT_EQ(c.kind, "counter");
  EXPECT_EQ(c.value, 3);
  Seen g = SnapshotOf("snap:gauge");
  EXPECT_EQ(g.kind, "gauge");
  EXPECT_EQ(g.value, -2.5);
  // A gauge function has no snapshot kind of its own and arrives as a gauge.
  Seen f = SnapshotOf("snap:func");
  EXPECT_EQ(f.kind, "gauge");
  EXPECT_EQ(f.value, 9);
  Seen hs = SnapshotOf("snap:histogram");
  EXPECT_EQ(hs.kind, "histogram");
  EXPECT_EQ(hs.count, 3u);
  EXPECT_EQ(hs.sum, 55.5);
  EXPECT_EQ(hs.buckets, (std::map<double, uint64_t>{{1, 1}, {10, 2}}));
}

TEST(SnapshotTest, NamesComeInOrderAndProcessMetricsAreThere) {
  // Registered with b first, so registration order alone would not pass the sort check.
  GetOrCreateTelemetryCounter("snap.order-b")->Inc(1);
  GetOrCreateTelemetryCounter("snap.order-a")->Inc(1);
  std::vector<std::string> names;
  FullTelemetrySnapshot([&](const std::string& n, const MetricSnapshot&) { names.push_back(n); });
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_THAT(names, ::testing::Contains(::testing::StartsWith("process_")));
}

TEST(SnapshotTest, VectorMetricIsSkippedWithDebugRecord) {
  auto vec = std::make_shared<metrics::CounterVec>(metrics::Opts{"snap:vector", ""},
                                                   std::vector<std::string>{"code"});
  metrics::DefaultRegistry().MustRegister(vec);
  // One labelled series is already enough for the family to be skipped; the second one, added
  // below, changes nothing.
  vec->WithLabelValues({"200"})->Inc();
  CapturedLog log;
  EXPECT_EQ(SnapshotOf("snap:vector").calls, 0);
  vec->WithLabelValues({"500"})->Inc();
  EXPECT_EQ(SnapshotOf("snap:vector").calls, 0);
  const std::string text = log.Text();
  EXPECT_THAT(text, HasSubstr("DEBUG"));
  EXPECT_THAT(text, HasSubstr("unable to get counter for the metric"));
  EXPECT_THAT(text, HasSubstr("\"error\": \"metric is of vector type\""));
}

TEST(SnapshotTest, FailedGatherCallsNoConsumer) {
  // Static because the gauge function stays registered after this test ends and reads the flag at
  // later gathers, when a local would be gone.
  static std::atomic<bool> fail{false};
  GetOrCreateTelemetryGaugeFunc("snap.failing", [] {
    if (fail) throw std::runtime_error("cannot read");
    return 1.0;
  });
  CapturedLog log;
  fail = true;
  int calls = 0;
  FullTelemetrySnapshot([&](const std::string&, const MetricSnapshot&) { ++calls; });
  // Cleared at once: while the flag is set, this one function fails the whole gather for any other
  // test in the process too.
  fail = false;
  EXPECT_EQ(calls, 0);
  EXPECT_THAT(log.Text(), HasSubstr("Error getting metrics data"));
  FullTelemetrySnapshot([&](const std::string&, const MetricSnapshot&) { ++calls; });
  EXPECT_GT(calls, 0);
}

// A metric with at most its counter value set. Under another type it lacks the value of its kind,
// which is how the "nil gauge", "nil summary" and "nil histogram" cases below are made.
metrics::Metric Value(std::optional<double> counter = std::nullopt) {
  metrics::Metric m;
  m.counter = counter;
  return m;
}

TEST(SnapshotFamiliesTest, ChecksInOrder) {
  using metrics::MetricType;
  metrics::Metric labelled = Value(1);
  labelled.labels.push_back({"code", "200"});
  struct Case {
    metrics::MetricFamily family;
    const char* error;
  } cases[] = {
      {{"", "", MetricType::kCounter, {Value(1)}}, "metric name nil"},
      {{"f", "", MetricType::kCounter, {}}, "empty metric"},
      {{"f", "", MetricType::kCounter, {Value(1), Value(2)}}, "metric is of vector type"},
      {{"f", "", MetricType::kCounter, {labelled}}, "metric is of vector type"},
      {{"f", "", MetricType::kCounter, {Value()}}, "nil counter"},
      {{"f", "", MetricType::kGauge, {Value(1)}}, "nil gauge"},
      {{"f", "", MetricType::kSummary, {Value(1)}}, "nil summary"},
      {{"f", "", MetricType::kHistogram, {Value(1)}}, "nil histogram"},
      {{"f", "", MetricType::kUntyped, {Value(1)}}, "invalid metric type"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so the error text of an earlier case cannot satisfy this one.
    CapturedLog log;
    int calls = 0;
    std::vector<metrics::MetricFamily> families{c.family};
    SnapshotFamilies(families, [&](const std::string&, const MetricSnapshot&) { ++calls; });
    EXPECT_EQ(calls, 0) << c.error;
    EXPECT_THAT(log.Text(), HasSubstr(std::string("\"error\": \"") + c.error + "\""));
  }
}

TEST(SnapshotFamiliesTest, BadFamilyDoesNotStopTheOthers) {
  using metrics::MetricType;
  // The untyped family comes first, so a loop that stopped at a bad family would not reach "b".
  std::vector<metrics::MetricFamily> families{
      {"a", "", MetricType::kUntyped, {Value(1)}},
      {"b", "", MetricType::kCounter, {Value(4)}},
  };
  CapturedLog log;
  std::vector<std::string> names;
  SnapshotFamilies(families,
                   [&](const std::string& n, const MetricSnapshot&) { names.push_back(n); });
  EXPECT_EQ(names, std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace peldor::introspect
