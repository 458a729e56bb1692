#include "base/metrics/gauge.h"

#include <utility>

namespace peldor::base::metrics {

static_assert(std::atomic<double>::is_always_lock_free, "gauge updates must not take a lock");

Gauge::Gauge(Opts opts) : opts_(std::move(opts)) {}

// A reader that sees a value also sees what the writer did before it wrote that value (a count
// made before an in-progress gauge falls, say), on any processor; on x86-64 this costs nothing.
void Gauge::Set(double v) { value_.store(v, std::memory_order_release); }

void Gauge::Add(double v) { value_.fetch_add(v, std::memory_order_release); }

double Gauge::Value() const { return value_.load(std::memory_order_acquire); }

std::vector<Desc> Gauge::Describe() const { return {MakeDesc(opts_, MetricType::kGauge)}; }

void Gauge::Collect(std::vector<MetricFamily>& out) const {
  Metric m;
  Write(m);
  out.push_back(SingleSeriesFamily(opts_, MetricType::kGauge, std::move(m)));
}

void Gauge::Write(Metric& m) const { m.gauge = Value(); }

GaugeFunc::GaugeFunc(Opts opts, std::function<double()> fn)
    : opts_(std::move(opts)), fn_(std::move(fn)) {}

std::vector<Desc> GaugeFunc::Describe() const { return {MakeDesc(opts_, MetricType::kGauge)}; }

void GaugeFunc::Collect(std::vector<MetricFamily>& out) const {
  Metric m;
  m.gauge = fn_ ? fn_() : 0;
  out.push_back(SingleSeriesFamily(opts_, MetricType::kGauge, std::move(m)));
}

}  // namespace peldor::base::metrics
