/*
 * Sorts observations into buckets with fixed upper bounds and keeps their sum, using relaxed
 * atomics so that observing takes no lock. The constructor settles the bounds once; each slot
 * counts only its own range, and the cumulative figures are formed when the metric is written out.
 */
#include "base/metrics/histogram.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace peldor::base::metrics {

std::vector<double> DefBuckets() { return {.005, .01, .025, .05, .1, .25, .5, 1, 2.5, 5, 10}; }

Histogram::Histogram(HistogramOpts opts)
    : name_(std::move(opts.name)), help_(std::move(opts.help)) {
  std::vector<double>& b = opts.buckets;
  // The extra last slot already counts everything above the final bound, so a trailing +Inf is
  // redundant.
  if (!b.empty() && std::isinf(b.back()) && b.back() > 0) b.pop_back();
  bool sane = std::none_of(b.begin(), b.end(), [](double x) { return std::isnan(x); }) &&
              std::adjacent_find(b.begin(), b.end(), std::greater_equal<>()) == b.end();
  if (!sane) {
    err_ = Error::New("histogram buckets must be in strictly increasing order");
    // Bad bounds are still made usable, {5, 1, 1} becoming {1, 5}, while the error travels out
    // through Describe. NaN has to go before the sort, whose ordering it would break.
    std::erase_if(b, [](double x) { return std::isnan(x) || (std::isinf(x) && x > 0); });
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
  }
  bounds_ = std::move(b);
  counts_ = std::make_unique<std::atomic<uint64_t>[]>(bounds_.size() + 1);
}

void Histogram::Observe(double v) {
  // Finds the first bound not below v, so bounds are inclusive: with {1, 5}, 1 lands in slot 0, 3
  // in slot 1 and 9 in slot 2.
  auto idx = std::lower_bound(bounds_.begin(), bounds_.end(), v) - bounds_.begin();
  counts_[static_cast<std::size_t>(idx)].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(v, std::memory_order_relaxed);
}

std::vector<Desc> Histogram::Describe() const {
  return {MakeDesc(Opts{name_, help_}, MetricType::kHistogram, err_)};
}

void Histogram::Collect(std::vector<MetricFamily>& out) const {
  Metric m;
  Write(m);
  out.push_back(SingleSeriesFamily(Opts{name_, help_}, MetricType::kHistogram, std::move(m)));
}

void Histogram::Write(Metric& m) const {
  HistogramValue h;
  h.buckets.reserve(bounds_.size());
  uint64_t cumulative = 0;
  // Slot counts 2, 1, 4 give buckets 2 and 3 and a total of 7.
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    cumulative += counts_[i].load(std::memory_order_relaxed);
    h.buckets.push_back(Bucket{bounds_[i], cumulative});
  }
  // The count is taken from the same bucket reads, so it always agrees with the buckets.
  h.sample_count = cumulative + counts_[bounds_.size()].load(std::memory_order_relaxed);
  h.sample_sum = sum_.load(std::memory_order_relaxed);
  m.histogram = std::move(h);
}

}  // namespace peldor::base::metrics
