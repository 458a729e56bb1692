// Telemetry updates through the handles components hold (introspect), from four threads at once,
// beside the reference a hand-written metric would use: a double guarded by a std::mutex,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "introspect/telemetry.h"

namespace {

using namespace peldor::introspect;

constexpr int kThreads = 4;

void BM_TelemetryCounterInc(benchmark::State& state) {
  static const std::shared_ptr<Counter> c = GetOrCreateTelemetryCounter("bench.counter-inc");
  for (auto _ : state) c->Inc(1);
}
BENCHMARK(BM_TelemetryCounterInc)->Threads(kThreads)->UseRealTime();

void BM_TelemetryGaugeInc(benchmark::State& state) {
  static const std::shared_ptr<Gauge> g = GetOrCreateTelemetryGauge("bench.gauge-inc");
  for (auto _ : state) g->Inc(1);
}
BENCHMARK(BM_TelemetryGaugeInc)->Threads(kThreads)->UseRealTime();

void BM_TelemetrySummaryUpdate(benchmark::State& state) {
  static const std::shared_ptr<Summary> s = GetOrCreateTelemetrySummary("bench.summary-update");
  double v = state.thread_index();
  for (auto _ : state) {
    s->Update(v);
    v = v > 1000 ? 0 : v + 1.37;
  }
}
BENCHMARK(BM_TelemetrySummaryUpdate)->Threads(kThreads)->UseRealTime();

// Asking for the handle on every update, as a component that does not keep its handle would.
void BM_TelemetryCounterLookupAndInc(benchmark::State& state) {
  for (auto _ : state) GetOrCreateTelemetryCounter("bench.counter-lookup")->Inc(1);
}
BENCHMARK(BM_TelemetryCounterLookupAndInc)->Threads(kThreads)->UseRealTime();

// The reference: a plain counter behind a lock under the same contention.
void BM_MutexDoubleInc(benchmark::State& state) {
  static std::mutex mu;
  static double value = 0;
  for (auto _ : state) {
    std::lock_guard lock(mu);
    value += 1;
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_MutexDoubleInc)->Threads(kThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
