/*
 * Compares the written text with literal expected output, byte by byte where the values are fixed.
 * Most tests go the whole way from registering a collector through Gather to WriteText, so they
 * also depend on the sorting done by the registry. Two build a MetricFamily by hand to reach
 * timestamps and missing values.
 */
#include "base/metrics/text_format.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/metrics/counter.h"
#include "base/metrics/registry.h"
#include "base/metrics/summary.h"
#include "base/metrics/vec.h"

namespace peldor::base::metrics {
namespace {

// Gathers and writes in one step. A failure in either is recorded against the calling test, which
// still gets whatever text was written.
std::string Exposition(const Registry& r) {
  auto [families, err] = r.Gather();
  EXPECT_FALSE(err) << err.Text();
  std::string out;
  EXPECT_FALSE(WriteText(families, out));
  return out;
}

TEST(TextFormatTest, Counter) {
  Registry r;
  auto c = std::make_shared<Counter>(Opts{"a:b_c", ""});
  r.MustRegister(c);
  c->Inc();
  c->Inc();
  EXPECT_EQ(Exposition(r), "# TYPE a:b_c counter\na:b_c 2\n");
}

// The labels are declared as path, code but come out sorted by name, so code leads and the series
// with 200 precedes the one with 500. The help text shows backslash and newline escaped, the label
// value also the double quote.
TEST(TextFormatTest, LabelledVectorWithEscapedHelpAndValues) {
  Registry r;
  auto v = std::make_shared<CounterVec>(Opts{"requests_total", "Requests\\served\nso far."},
                                        std::vector<std::string>{"path", "code"});
  r.MustRegister(v);
  v->WithLabelValues({"/a\"b\\c\nd", "200"})->Add(3);
  v->WithLabelValues({"/", "500"})->Inc();
  EXPECT_EQ(Exposition(r),
            "# HELP requests_total Requests\\\\served\\nso far.\n"
            "# TYPE requests_total counter\n"
            "requests_total{code=\"200\",path=\"/a\\\"b\\\\c\\nd\"} 3\n"
            "requests_total{code=\"500\",path=\"/\"} 1\n");
}

// Bucket counts are cumulative: 0.05 falls under 0.1, giving 1; the two values of 0.5 bring the
// bound 1 to 3; and 3.0 is counted only in "+Inf", giving 4. The sum is 0.05 + 0.5 + 0.5 + 3 =
// 4.05.
TEST(TextFormatTest, HistogramBucketsSumAndCount) {
  Registry r;
  auto h = std::make_shared<Histogram>(HistogramOpts{"latency_seconds", "Latency.", {0.1, 1}});
  r.MustRegister(h);
  for (double v : {0.05, 0.5, 0.5, 3.0}) h->Observe(v);
  EXPECT_EQ(Exposition(r),
            "# HELP latency_seconds Latency.\n"
            "# TYPE latency_seconds histogram\n"
            "latency_seconds_bucket{le=\"0.1\"} 1\n"
            "latency_seconds_bucket{le=\"1\"} 3\n"
            "latency_seconds_bucket{le=\"+Inf\"} 4\n"
            "latency_seconds_sum 4.05\n"
            "latency_seconds_count 4\n");
}

// The quantile label comes after the vector's own label, and the sum and count lines carry just
// the latter. With three values the quantiles are the minimum 1, the median 2 and the maximum 3.
TEST(TextFormatTest, SummaryQuantilesSumAndCountWithLabels) {
  Registry r;
  auto v = std::make_shared<SummaryVec>(
      SummaryOpts{.name = "size", .help = "", .objectives = {{0, 0}, {0.5, 0.05}, {1, 0}}},
      std::vector<std::string>{"kind"});
  r.MustRegister(v);
  for (double x : {1.0, 2.0, 3.0}) v->WithLabelValues({"k"})->Observe(x);
  EXPECT_EQ(Exposition(r),
            "# TYPE size summary\n"
            "size{kind=\"k\",quantile=\"0\"} 1\n"
            "size{kind=\"k\",quantile=\"0.5\"} 2\n"
            "size{kind=\"k\",quantile=\"1\"} 3\n"
            "size_sum{kind=\"k\"} 6\n"
            "size_count{kind=\"k\"} 3\n");
}

// Each value is also used as its own label, which keeps the series distinct and shows the same
// spelling in both places.
TEST(TextFormatTest, SpecialValuesAndTimestamps) {
  MetricFamily f{"g", "", MetricType::kGauge, {}};
  for (double v :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1e-7, -2.5}) {
    Metric m;
    m.labels = {{"v", FormatSampleValue(v)}};
    m.gauge = v;
    f.metrics.push_back(m);
  }
  // Only the last series gets a timestamp, so the other lines also show that nothing is written in
  // its place.
  f.metrics.back().timestamp_ms = 1700000000123;
  std::string out;
  ASSERT_FALSE(WriteText(std::span(&f, 1), out));
  EXPECT_EQ(out,
            "# TYPE g gauge\n"
            "g{v=\"+Inf\"} +Inf\n"
            "g{v=\"-Inf\"} -Inf\n"
            "g{v=\"NaN\"} NaN\n"
            "g{v=\"1e-07\"} 1e-07\n"
            "g{v=\"-2.5\"} -2.5 1700000000123\n");
}

// The series does hold a number, but as a gauge in a counter family; the writer must not fall back
// to it.
TEST(TextFormatTest, ASeriesWithoutItsKindsValueIsAnError) {
  MetricFamily f{"c", "", MetricType::kCounter, {Metric{}}};
  f.metrics[0].gauge = 1;
  std::string out;
  EXPECT_TRUE(WriteText(std::span(&f, 1), out));
}

// Process values differ from run to run, so this looks for the fixed beginnings of lines. The
// first two patterns run on into the next line to check that a sample follows directly.
TEST(TextFormatTest, DefaultRegistryExposesTheProcessMetrics) {
  std::string out = Exposition(DefaultRegistry());
  for (const char* line :
       {"# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total ",
        "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes ",
        "# TYPE process_virtual_memory_bytes gauge\n", "# TYPE process_open_fds gauge\n",
        "# TYPE process_max_fds gauge\n", "# TYPE process_start_time_seconds gauge\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace peldor::base::metrics
