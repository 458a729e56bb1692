// Gauges: a value that goes up and down and can be set, updated lock-free from any number of
// threads, whose reader also sees what a writer did before the value it reads; and a gauge
// function, whose value is computed when the registry gathers.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "base/metrics/collector.h"

namespace peldor::base::metrics {

class Gauge final : public Collector {
 public:
  static constexpr MetricType kType = MetricType::kGauge;

  explicit Gauge(Opts opts);
  Gauge(const Gauge&) = delete;
  Gauge& operator=(const Gauge&) = delete;

  void Set(double v);
  void Inc() { Add(1); }
  void Dec() { Add(-1); }
  void Add(double v);
  void Sub(double v) { Add(-v); }
  double Value() const;

  std::vector<Desc> Describe() const override;
  void Collect(std::vector<MetricFamily>& out) const override;
  void Write(Metric& m) const;

 private:
  Opts opts_;
  std::atomic<double> value_{0};
};

// A gauge whose value is computed when gathered. The function runs on the gathering thread and
// must be safe to call from there; if it throws, the gather reports an error.
class GaugeFunc final : public Collector {
 public:
  GaugeFunc(Opts opts, std::function<double()> fn);

  std::vector<Desc> Describe() const override;
  void Collect(std::vector<MetricFamily>& out) const override;

 private:
  Opts opts_;
  std::function<double()> fn_;
};

}  // namespace peldor::base::metrics
