/*
 * Checks the accuracy of the quantile stream and the ageing of the summary built on it. The
 * summaries run on a FakeClock that the tests move with Advance, so window changes happen at exact
 * moments without waiting. Inputs are mostly the numbers 1 to N, for which the expected quantiles
 * and sums are known by arithmetic.
 */
#include "base/metrics/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace peldor::base::metrics {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Compares quantiles exactly, which works because the summary reports the very numbers given as
// objectives. A missing quantile fails the test and yields 0.
double QuantileOf(const Metric& m, double q) {
  for (const Quantile& x : m.summary->quantiles) {
    if (x.quantile == q) return x.value;
  }
  ADD_FAILURE() << "no quantile " << q;
  return 0;
}

std::vector<double> OneTo(int n) {
  std::vector<double> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 1);
  return v;
}

struct OrderCase {
  const char* name;
  bool shuffled;
};

class SummaryOrderTest : public testing::TestWithParam<OrderCase> {};

// The thousand values fill the default buffer of 500 twice, so they reach the streams in two
// batches. The sum is 1000 * 1001 / 2 = 500500. The median may be off by 0.05 of 1000 ranks, hence
// 450 to 550, while the objectives 0 and 1 allow no error.
TEST_P(SummaryOrderTest, OneToThousandGivesExactExtremesAndCloseMedian) {
  FakeClock clock;
  Summary s(SummaryOpts{.name = "s", .help = "", .clock = &clock});
  std::vector<double> values = OneTo(1000);
  // The fixed seed makes the shuffled order repeatable within a given standard library.
  if (GetParam().shuffled) std::shuffle(values.begin(), values.end(), std::mt19937(7));
  for (double v : values) s.Observe(v);
  Metric m;
  s.Write(m);
  ASSERT_TRUE(m.summary);
  EXPECT_EQ(m.summary->sample_count, 1000u);
  EXPECT_EQ(m.summary->sample_sum, 500500);
  EXPECT_EQ(QuantileOf(m, 0), 1);
  EXPECT_EQ(QuantileOf(m, 1), 1000);
  EXPECT_GE(QuantileOf(m, 0.5), 450);
  EXPECT_LE(QuantileOf(m, 0.5), 550);
  EXPECT_EQ(m.summary->quantiles.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Orders, SummaryOrderTest,
                         testing::Values(OrderCase{"ascending", false},
                                         OrderCase{"shuffled", true}),
                         [](const testing::TestParamInfo<OrderCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(QuantileStreamTest, EachTargetIsWithinItsRankErrorAndTheStreamStaysSmall) {
  constexpr int kN = 100000;
  QuantileStream stream(DefObjectives());
  std::vector<double> values = OneTo(kN);
  std::shuffle(values.begin(), values.end(), std::mt19937(11));
  // The batch size must divide kN, or the last batch would run past the end of the values.
  for (std::size_t i = 0; i < values.size(); i += 500) {
    std::vector<double> batch(values.begin() + static_cast<std::ptrdiff_t>(i),
                              values.begin() + static_cast<std::ptrdiff_t>(i + 500));
    std::sort(batch.begin(), batch.end());
    stream.InsertSorted(batch);
  }
  EXPECT_EQ(stream.Count(), static_cast<uint64_t>(kN));
  for (const auto& [q, eps] : DefObjectives()) {
    // Values are 1..N, so a value is its own rank.
    double rank = stream.Query(q) / kN;
    // The extra 1/N allows for one whole rank, since a rank can only move in steps of that size.
    EXPECT_LE(std::abs(rank - q), eps + 1.0 / kN) << "quantile " << q;
  }
  // Keeping fewer than a tenth of the values shows that the stream compresses what it is given.
  EXPECT_LT(stream.SampleCount(), static_cast<std::size_t>(kN / 10));
}

TEST(QuantileStreamTest, EmptyStreamReadsNaN) {
  QuantileStream stream(DefObjectives());
  EXPECT_TRUE(std::isnan(stream.Query(0)));
  EXPECT_TRUE(std::isnan(stream.Query(0.5)));
}

TEST(SummaryTest, EmptySummaryHasZeroCountAndNaNQuantiles) {
  FakeClock clock;
  Summary s(SummaryOpts{.name = "s", .help = "", .clock = &clock});
  Metric m;
  s.Write(m);
  EXPECT_EQ(m.summary->sample_count, 0u);
  EXPECT_TRUE(std::isnan(QuantileOf(m, 0.5)));
}

// The hundred values are still buffered when the clock moves. They must be flushed before the
// streams are cleared; otherwise they would turn up in the fresh window. At 601 seconds the five
// expiries at 120, 240, 360, 480 and 600 seconds are due, so all five streams are emptied.
TEST(SummaryTest, ObservationsOlderThanMaxAgeLeaveTheQuantilesButNotCountAndSum) {
  FakeClock clock;
  Summary s(SummaryOpts{.name = "s", .help = "", .clock = &clock});
  for (double v : OneTo(100)) s.Observe(v);
  clock.Advance(kDefMaxAge + seconds(1));
  Metric m;
  s.Write(m);
  EXPECT_EQ(m.summary->sample_count, 100u);
  EXPECT_EQ(m.summary->sample_sum, 5050);
  EXPECT_TRUE(std::isnan(QuantileOf(m, 0)));
  s.Observe(7);
  s.Write(m);
  EXPECT_EQ(QuantileOf(m, 0), 7);
  EXPECT_EQ(QuantileOf(m, 1), 7);
}

// At minute 3 the first stream is cleared before 5000 arrives, and the second, which holds
// everything, answers. At minute 10 the other four are cleared and the first answers again,
// holding just 5000.
TEST(SummaryTest, WindowSlidesOneAgeBucketAtATime) {
  FakeClock clock;
  Summary s(SummaryOpts{.name = "s", .help = "", .clock = &clock});
  for (double v : OneTo(1000)) s.Observe(v);
  clock.Advance(minutes(3));
  s.Observe(5000);
  Metric m;
  s.Write(m);
  EXPECT_EQ(QuantileOf(m, 0), 1);
  EXPECT_EQ(QuantileOf(m, 1), 5000);
  // Ten minutes after the first observations they have left the window; the later one stays.
  clock.Advance(minutes(7));
  s.Write(m);
  EXPECT_EQ(QuantileOf(m, 0), 5000);
  EXPECT_EQ(QuantileOf(m, 1), 5000);
  EXPECT_EQ(m.summary->sample_count, 1001u);
}

// Bad settings are reported but leave a working summary: with zero age buckets replaced by the
// default, one observation of 1 still gives a median of 1.
TEST(SummaryTest, SettingsOutOfRangeAreAnError) {
  FakeClock clock;
  Summary bad_quantile(
      SummaryOpts{.name = "s", .help = "", .objectives = {{1.5, 0.1}}, .clock = &clock});
  EXPECT_TRUE(bad_quantile.SettingsError());
  Summary no_buckets(SummaryOpts{.name = "s", .help = "", .age_buckets = 0, .clock = &clock});
  EXPECT_TRUE(no_buckets.SettingsError());
  no_buckets.Observe(1);
  Metric m;
  no_buckets.Write(m);
  EXPECT_EQ(QuantileOf(m, 0.5), 1);
  Summary good(SummaryOpts{.name = "s", .help = "", .clock = &clock});
  EXPECT_FALSE(good.SettingsError());
}

}  // namespace
}  // namespace peldor::base::metrics
