/*
 * Exercises counters, gauges and function-backed gauges directly, without a registry. Exact totals
 * are compared after mixed updates, after refused ones and after eight threads have updated the
 * same objects.
 */
#include "base/metrics/counter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/metrics/gauge.h"

namespace peldor::base::metrics {
namespace {

TEST(CounterTest, AddsWholeAndFractionalIncrements) {
  Counter c(Opts{"c", ""});
  c.Inc();
  c.Add(2);
  c.Add(0.25);
  c.Add(0);
  EXPECT_DOUBLE_EQ(c.Value(), 3.25);
}

TEST(CounterTest, NegativeIncrementPanicsAndLeavesValue) {
  Counter c(Opts{"c", ""});
  c.Add(5);
  EXPECT_THROW(c.Add(-1), Panic);
  // A negative fraction is refused before either part of the total changes.
  EXPECT_THROW(c.Add(-0.5), Panic);
  EXPECT_DOUBLE_EQ(c.Value(), 5);
}

TEST(CounterTest, ConcurrentIncrementsFromEightThreadsAddUp) {
  Counter c(Opts{"c", ""});
  Gauge g(Opts{"g", ""});
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100000;
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        c.Inc();
        c.Add(0.5);
        g.Add(2);
        g.Dec();
      }
    });
  }
  // Destroying a jthread joins it, so all updates are finished before the totals are read.
  threads.clear();
  // Each round adds 1 + 0.5 to the counter and 2 - 1 to the gauge, giving 1200000 and 800000;
  // halves are exact in binary, so no rounding builds up.
  EXPECT_DOUBLE_EQ(c.Value(), kThreads * kPerThread * 1.5);
  EXPECT_DOUBLE_EQ(g.Value(), kThreads * kPerThread);
}

TEST(GaugeTest, SetIncDecAddSub) {
  Gauge g(Opts{"g", ""});
  g.Set(10);
  g.Inc();
  g.Dec();
  g.Dec();
  g.Add(0.5);
  g.Sub(2);
  EXPECT_DOUBLE_EQ(g.Value(), 7.5);
}

TEST(GaugeFuncTest, CallsTheFunctionAtEachCollect) {
  double v = 1;
  GaugeFunc f(Opts{"f", "help"}, [&] { return v; });
  std::vector<MetricFamily> out;
  f.Collect(out);
  v = 4;
  // Collect appends, so the first family stays at index 0 with the old value.
  f.Collect(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].type, MetricType::kGauge);
  EXPECT_EQ(out[0].metrics.at(0).gauge, 1);
  EXPECT_EQ(out[1].metrics.at(0).gauge, 4);
}

}  // namespace
}  // namespace peldor::base::metrics
