/*
 * Checks Histogram through its public methods: each test builds one from literal options, may feed
 * it with Observe, and reads it back through Write into a fresh Metric.
 */
#include "base/metrics/histogram.h"

#include <gtest/gtest.h>

#include <limits>

namespace peldor::base::metrics {
namespace {

TEST(HistogramTest, CountsCumulativeBucketsSumAndCount) {
  Histogram h(HistogramOpts{"h", "", {1, 2, 5}});
  for (double v : {0.5, 1.0, 1.5, 3.0, 7.0, 100.0}) h.Observe(v);
  Metric m;
  h.Write(m);
  ASSERT_TRUE(m.histogram);
  // Traced: 0.5 and 1.0 fit bound 1 (bounds are inclusive), 1.5 makes 3 under bound 2, and 3.0
  // makes 4 under 5. 7.0 and 100.0 appear only in the sample count of 6.
  EXPECT_EQ(m.histogram->buckets, (std::vector<Bucket>{{1, 2}, {2, 3}, {5, 4}}));
  EXPECT_EQ(m.histogram->sample_count, 6u);
  EXPECT_DOUBLE_EQ(m.histogram->sample_sum, 113);
  EXPECT_FALSE(h.SettingsError());
}

TEST(HistogramTest, TrailingInfinityBoundIsImplied) {
  Histogram h(HistogramOpts{"h", "", {1, std::numeric_limits<double>::infinity()}});
  Metric m;
  h.Write(m);
  EXPECT_EQ(m.histogram->buckets, (std::vector<Bucket>{{1, 0}}));
  EXPECT_FALSE(h.SettingsError());
}

TEST(HistogramTest, UnsortedBucketsAreAnErrorButStillWork) {
  for (std::vector<double> bad :
       {std::vector<double>{2, 1}, std::vector<double>{1, 1},
        std::vector<double>{1, std::numeric_limits<double>::quiet_NaN()}}) {
    Histogram h(HistogramOpts{"h", "", bad});
    EXPECT_TRUE(h.SettingsError());
    EXPECT_TRUE(h.Describe().at(0).err);
    h.Observe(1.5);
    Metric m;
    h.Write(m);
    // Asserts only the total, which holds whichever bucket 1.5 lands in after the bounds are
    // repaired.
    EXPECT_EQ(m.histogram->sample_count, 1u);
  }
}

TEST(HistogramTest, DefaultBucketsAreTheUsualLatencySpread) {
  Histogram h(HistogramOpts{"h", ""});
  Metric m;
  h.Write(m);
  EXPECT_EQ(m.histogram->buckets.size(), 11u);
  EXPECT_EQ(m.histogram->buckets.front().upper_bound, 0.005);
  EXPECT_EQ(m.histogram->buckets.back().upper_bound, 10);
}

}  // namespace
}  // namespace peldor::base::metrics
