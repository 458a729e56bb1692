// A summary: the count and sum of every observation since creation, and targeted quantiles over
// a sliding window of recent observations.
//
// The window is kept in `age_buckets` quantile streams that each see every observation; every
// max_age / age_buckets the oldest stream is cleared and the next oldest answers queries, so
// quantiles cover between (age_buckets - 1) / age_buckets of max_age and max_age.
// Observations are first gathered in a small buffer and merged into the streams in sorted
// batches. Observe takes a short lock; it is safe from any number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/metrics/collector.h"
#include "base/metrics/quantile_stream.h"

namespace peldor::base::metrics {

// 0: 0, 0.5: 0.05, 0.75: 0.025, 0.95: 0.005, 0.99: 0.001, 0.999: 0.0001, 1: 0 (minimum,
// median, upper percentiles and maximum).
std::map<double, double> DefObjectives();
inline constexpr Duration kDefMaxAge = std::chrono::minutes(10);
inline constexpr uint32_t kDefAgeBuckets = 5;
inline constexpr uint32_t kDefBufCap = 500;

struct SummaryOpts {
  std::string name;
  std::string help;
  std::map<double, double> objectives = DefObjectives();  // quantile -> allowed rank error
  Duration max_age = kDefMaxAge;
  uint32_t age_buckets = kDefAgeBuckets;
  uint32_t buf_cap = kDefBufCap;
  // The clock that ages the window; SystemClock() when null. Must outlive the summary.
  Clock* clock = nullptr;
};

class Summary final : public Collector {
 public:
  static constexpr MetricType kType = MetricType::kSummary;

  // Settings out of range (a quantile or error outside [0, 1], no age buckets, a max age of
  // zero) are replaced by the defaults so the summary works, and Describe carries an error so
  // that registration refuses it.
  explicit Summary(SummaryOpts opts);
  Summary(const Summary&) = delete;
  Summary& operator=(const Summary&) = delete;

  void Observe(double v);

  std::vector<Desc> Describe() const override;
  void Collect(std::vector<MetricFamily>& out) const override;
  // Quantiles of an empty window read NaN.
  void Write(Metric& m) const;
  const Error& SettingsError() const { return err_; }

 private:
  // Both called with mu_ held.
  void RotateIfDue(Time now) const;
  void Flush() const;

  SummaryOpts opts_;
  Duration stream_duration_;
  Error err_;

  mutable std::mutex mu_;
  mutable std::vector<double> buffer_;
  mutable std::vector<QuantileStream> streams_;
  mutable std::size_t head_ = 0;  // the oldest stream, which answers queries
  mutable Time head_expires_;
  uint64_t count_ = 0;
  double sum_ = 0;
};

}  // namespace peldor::base::metrics
