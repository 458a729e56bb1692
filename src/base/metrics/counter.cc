/*
 * Keeps a running total in two atomics, an integer for whole steps and a double for the rest,
 * which are added together on each read.
 */
#include "base/metrics/counter.h"

#include <cmath>
#include <utility>

#include "base/errors/panic.h"

namespace peldor::base::metrics {

static_assert(std::atomic<double>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free,
              "counter updates must not take a lock");
Counter::Counter(Opts opts) : opts_(std::move(opts)) {}

void Counter::Inc() { whole_.fetch_add(1, std::memory_order_relaxed); }

void Counter::Add(double v) {
  if (v < 0) throw Panic("counter cannot decrease in value");
  double whole = 0;
  // Add(2) goes to the integer, Add(2.25) wholly to the double. The bound keeps the cast in range;
  // infinity has a zero fractional part but fails the bound, so it goes to the double too.
  if (std::modf(v, &whole) == 0 && whole < 0x1p63) {
    whole_.fetch_add(static_cast<uint64_t>(whole), std::memory_order_relaxed);
    return;
  }
  fraction_.fetch_add(v, std::memory_order_relaxed);
}

double Counter::Value() const {
  return static_cast<double>(whole_.load(std::memory_order_relaxed)) +
         fraction_.load(std::memory_order_relaxed);
}

std::vector<Desc> Counter::Describe() const { return {MakeDesc(opts_, MetricType::kCounter)}; }

void Counter::Collect(std::vector<MetricFamily>& out) const {
  Metric m;
  Write(m);
  out.push_back(SingleSeriesFamily(opts_, MetricType::kCounter, std::move(m)));
}

void Counter::Write(Metric& m) const { m.counter = Value(); }

}  // namespace peldor::base::metrics
