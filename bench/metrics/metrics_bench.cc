// Metric updates from four threads at once, beside the reference a hand-written metric would
// use: a double guarded by a std::mutex, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/histogram.h"
#include "base/metrics/summary.h"
#include "base/metrics/vec.h"

namespace {

using namespace peldor::base::metrics;

// Times one metric update per loop pass while several threads hit the same object. Each metric is
// a function-local static, built once by whichever thread arrives first and never deleted, so the
// figures include contention between threads.
constexpr int kThreads = 4;

Counter& SharedCounter() {
  static auto* c = new Counter(Opts{"bench_counter", ""});
  return *c;
}

void BM_CounterInc(benchmark::State& state) {
  Counter& c = SharedCounter();
  for (auto _ : state) c.Inc();
}
// Wall-clock time counts the waits on other threads, which CPU time would miss.
BENCHMARK(BM_CounterInc)->Threads(kThreads)->UseRealTime();

void BM_CounterAddFraction(benchmark::State& state) {
  Counter& c = SharedCounter();
  for (auto _ : state) c.Add(0.5);
}
BENCHMARK(BM_CounterAddFraction)->Threads(kThreads)->UseRealTime();

void BM_GaugeAdd(benchmark::State& state) {
  static auto* g = new Gauge(Opts{"bench_gauge", ""});
  for (auto _ : state) g->Add(1);
}
BENCHMARK(BM_GaugeAdd)->Threads(kThreads)->UseRealTime();

// The child lookup is inside the timed loop, so the gap to BM_CounterInc is its cost.
void BM_CounterVecWithLabelValues(benchmark::State& state) {
  static auto* v = new CounterVec(Opts{"bench_vec", ""}, {"code"});
  for (auto _ : state) v->WithLabelValues({"200"})->Inc();
}
BENCHMARK(BM_CounterVecWithLabelValues)->Threads(kThreads)->UseRealTime();

void BM_HistogramObserve(benchmark::State& state) {
  static auto* h = new Histogram(HistogramOpts{"bench_histogram", ""});
  double v = 0;
  for (auto _ : state) {
    h->Observe(v);
    // Each thread sweeps its own v from 0 to just past 10 in steps of 0.01, so observations vary.
    v = v > 10 ? 0 : v + 0.01;
  }
}
BENCHMARK(BM_HistogramObserve)->Threads(kThreads)->UseRealTime();

void BM_SummaryObserve(benchmark::State& state) {
  static auto* s = new Summary(SummaryOpts{.name = "bench_summary", .help = ""});
  // Threads start at 0, 1, 2 and 3, so their sequences differ.
  double v = state.thread_index();
  for (auto _ : state) {
    s->Observe(v);
    // From 0, v passes 1000 after 730 steps (1000.1), then restarts.
    v = v > 1000 ? 0 : v + 1.37;
  }
}
BENCHMARK(BM_SummaryObserve)->Threads(1)->Threads(kThreads)->UseRealTime();

// The reference: what a plain counter behind a lock costs under the same contention.
void BM_MutexDoubleInc(benchmark::State& state) {
  static std::mutex mu;
  static double value = 0;
  for (auto _ : state) {
    std::lock_guard lock(mu);
    value += 1;
  }
  // Keeps the additions from being optimized away.
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_MutexDoubleInc)->Threads(kThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
