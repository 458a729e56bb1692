/*
 * Tests the converters on snapshots with fixed contents, and the full listing on the process's
 * real registry. The fixed snapshots allow values such as infinite bounds or a NaN sum to be set
 * directly. The registry is shared by the whole process, so the listing tests register metrics
 * under their own "fullmodel" names and select them by prefix.
 */
#include "dwix/util/telemetry_model.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "introspect/telemetry.h"

namespace peldor::dwix::util {
namespace {

namespace gen = dwixgen::peldor;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A histogram that answers with whatever its public fields hold. Nothing ties count to the
// buckets, so a test sets them consistently itself.
class FixedHistogram final : public introspect::HistogramSnapshot {
 public:
  std::map<double, uint64_t> GetHistogramBuckets() const override { return buckets; }
  uint64_t GetHistogramCount() const override { return count; }
  double GetHistogramSum() const override { return sum; }

  std::map<double, uint64_t> buckets;
  uint64_t count = 0;
  double sum = 0;
};

// The same for a summary; a quantile missing from the map stands for one that is not tracked.
class FixedSummary final : public introspect::SummarySnapshot {
 public:
  uint64_t GetSummaryCount() const override { return count; }
  std::map<double, double> GetSummaryQuantiles() const override { return quantiles; }
  double GetSummarySum() const override { return sum; }

  std::map<double, double> quantiles;
  uint64_t count = 0;
  double sum = 0;
};

// Going through a map makes the comparison independent of the order of the buckets, but two
// buckets with one bound would collapse into the later one.
std::map<double, int64_t> BucketsOf(const gen::TelemetryTelemetryHistogram& h) {
  std::map<double, int64_t> out;
  for (const gen::TelemetryBucket& b : h.Buckets) out[b.UpperBound] = b.Count;
  return out;
}

TEST(Histogram2ModelTest, InfiniteBoundsAreLeftOutAndANonFiniteSumReadsZero) {
  FixedHistogram snapshot;
  // Only the bounds 0.5 and 5 should survive. The count stays 6 although the last kept bucket says
  // 4, because it is read separately and not from the buckets.
  snapshot.buckets = {{-kInf, 0}, {0.5, 1}, {5, 4}, {kInf, 6}};
  snapshot.count = 6;
  snapshot.sum = 17.25;
  gen::TelemetryTelemetryHistogram h = histogram2Model("t:h", snapshot);
  EXPECT_EQ(h.Name, "t:h");
  EXPECT_EQ(h.Count, 6);
  EXPECT_EQ(h.Sum, 17.25);
  EXPECT_EQ(BucketsOf(h), (std::map<double, int64_t>{{0.5, 1}, {5, 4}}));

  for (double sum : {kNaN, kInf, -kInf}) {
    snapshot.sum = sum;
    EXPECT_EQ(histogram2Model("t:h", snapshot).Sum, 0) << sum;
  }
  EXPECT_TRUE(histogram2Model("t:empty", FixedHistogram()).Buckets.empty());
}

TEST(Summary2ModelTest, EachFieldIsItsQuantileAndZeroWhenUntrackedOrNotFinite) {
  FixedSummary snapshot;
  snapshot.count = 100;
  snapshot.sum = 5050;
  // The 0.9 quantile has no field in the API's record and must simply not appear. The values
  // differ from their quantiles, so a mixed-up field shows, except that 0.999 and 1 both give 100.
  snapshot.quantiles = {{0, 1},     {0.5, 50},    {0.75, 75}, {0.95, 95},
                        {0.99, 99}, {0.999, 100}, {1, 100},   {0.9, 90}};
  gen::TelemetryTelemetrySummary s = summary2Model("t:s", snapshot);
  EXPECT_EQ(s.Name, "t:s");
  EXPECT_EQ(s.Count, 100);
  EXPECT_EQ(s.Sum, 5050);
  EXPECT_EQ(std::vector<double>({s.Min, s.Max, s.Median, s.P75, s.P95, s.P99, s.P999}),
            std::vector<double>({1, 100, 50, 75, 95, 99, 100}));

  // Two quantiles are tracked but not finite and the other five are missing. Together with the NaN
  // sum that makes eight zeros, reached by two different paths.
  snapshot.quantiles = {{0.5, kNaN}, {0.99, kInf}};
  snapshot.sum = kNaN;
  s = summary2Model("t:s", snapshot);
  EXPECT_EQ(std::vector<double>({s.Sum, s.Min, s.Max, s.Median, s.P75, s.P95, s.P99, s.P999}),
            std::vector<double>(8, 0));
}

std::vector<std::string> CounterNames(const gen::TelemetryInfo& info) {
  std::vector<std::string> names;
  for (const auto& c : info.Counters) names.push_back(c.Name);
  return names;
}

TEST(FullTelemetry2ModelTest, OnlyNamesBeginningWithThePrefixInTheirRegistryForm) {
  introspect::GetOrCreateTelemetryCounter("fullmodel.prefix.ghosts")->Inc(2);
  introspect::GetOrCreateTelemetryCounter("fullmodel.prefixed-too")->Inc(1);

  // The prefix is compared as bytes, not by name segment, so "fullmodel:prefix" also takes in
  // "fullmodel:prefixed_too". Ending it with ":" narrows it to the first counter.
  EXPECT_EQ(CounterNames(FullTelemetry2Model("fullmodel:prefix")),
            (std::vector<std::string>{"fullmodel:prefix:ghosts", "fullmodel:prefixed_too"}));
  EXPECT_EQ(CounterNames(FullTelemetry2Model("fullmodel:prefix:")),
            std::vector<std::string>{"fullmodel:prefix:ghosts"});
  // The dotted form and another case find nothing.
  for (std::string_view prefix : {"fullmodel.prefix", "Fullmodel:"}) {
    gen::TelemetryInfo info = FullTelemetry2Model(prefix);
    EXPECT_TRUE(info.Counters.empty() && info.Gauges.empty() && info.Histograms.empty() &&
                info.Summaries.empty())
        << prefix;
  }
  // The empty prefix lists the process's own metrics too.
  gen::TelemetryInfo all = FullTelemetry2Model("");
  // A lower bound, as the registry may hold counters besides the two made above.
  EXPECT_GE(all.Counters.size(), 2u);
  EXPECT_FALSE(all.Gauges.empty());
}

TEST(FullTelemetry2ModelTest, CountersAndGaugesThatAreNotFiniteAreLeftOut) {
  // Of the four gauges only -1.5 may remain, which also shows that a negative value is kept as it
  // is. The names are registered with "." and "-" and looked up below with ":".
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, double>>{{"fullmodel.finite.nan", kNaN},
                                                   {"fullmodel.finite.inf", kInf},
                                                   {"fullmodel.finite.minus-inf", -kInf},
                                                   {"fullmodel.finite.kept", -1.5}}) {
    introspect::GetOrCreateTelemetryGauge(name)->Update(value);
  }
  gen::TelemetryInfo info = FullTelemetry2Model("fullmodel:finite:");
  ASSERT_EQ(info.Gauges.size(), 1u);
  EXPECT_EQ(info.Gauges[0].Name, "fullmodel:finite:kept");
  EXPECT_EQ(info.Gauges[0].Value, -1.5);
  EXPECT_TRUE(info.Counters.empty());
}

}  // namespace
}  // namespace peldor::dwix::util
