// A histogram: observations counted into cumulative buckets, with their count and sum.
// Observe is lock-free and may be called from any number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/metrics/collector.h"

namespace peldor::base::metrics {

// .005 to 10 seconds: the usual spread of request latencies.
std::vector<double> DefBuckets();

struct HistogramOpts {
  std::string name;
  std::string help;
  // Upper bounds, strictly increasing; a last +Inf is implied and may be left out.
  std::vector<double> buckets = DefBuckets();
};

class Histogram final : public Collector {
 public:
  static constexpr MetricType kType = MetricType::kHistogram;

  // Bounds that are not strictly increasing (or NaN) are sorted and deduplicated so the
  // histogram works, and Describe carries an error so that registration refuses it.
  explicit Histogram(HistogramOpts opts);
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  void Observe(double v);

  std::vector<Desc> Describe() const override;
  void Collect(std::vector<MetricFamily>& out) const override;
  void Write(Metric& m) const;
  // The error of the bucket settings, if any.
  const Error& SettingsError() const { return err_; }

 private:
  std::string name_;
  std::string help_;
  std::vector<double> bounds_;
  // One count per bound plus the +Inf bucket; not cumulative.
  std::unique_ptr<std::atomic<uint64_t>[]> counts_;
  std::atomic<double> sum_{0};
  Error err_;
};

}  // namespace peldor::base::metrics
