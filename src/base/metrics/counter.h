// A counter: a single value that only grows, updated lock-free from any number of threads.
// Adding a negative value is a programming error and throws base::Panic. Usually shared as
// std::shared_ptr between the registry and the code that updates it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/metrics/collector.h"

namespace peldor::base::metrics {

class Counter final : public Collector {
 public:
  static constexpr MetricType kType = MetricType::kCounter;

  explicit Counter(Opts opts);
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  void Inc();
  // Throws base::Panic when `v` is negative.
  void Add(double v);
  double Value() const;

  std::vector<Desc> Describe() const override;
  void Collect(std::vector<MetricFamily>& out) const override;
  // Fills the counter value of one series.
  void Write(Metric& m) const;

 private:
  Opts opts_;
  // Whole increments take the integer path (one fetch_add, no compare-and-swap loop); fractions
  // go to the floating-point part. The value is their sum.
  std::atomic<uint64_t> whole_{0};
  std::atomic<double> fraction_{0};
};

}  // namespace peldor::base::metrics
