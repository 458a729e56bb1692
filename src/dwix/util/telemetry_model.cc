/*
 * Turns metric snapshots into the API's telemetry records. One walk over the registry filters by
 * name, finds each metric's kind by its dynamic type and appends it to the matching list;
 * histograms and summaries go through their own converters. Numbers that are not finite are
 * stopped on the way, either by dropping the entry or by writing 0.
 */
#include "dwix/util/telemetry_model.h"

#include <cmath>
#include <map>
#include <utility>

namespace peldor::dwix::util {
namespace {

namespace gen = dwixgen::peldor;

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// The key must be exactly the same double. The callers pass literals such as 0.999, so a summary
// keyed by a slightly different value reads 0.
double ValueAt(const std::map<double, double>& quantiles, double quantile) {
  auto it = quantiles.find(quantile);
  return it == quantiles.end() ? 0 : FiniteOrZero(it->second);
}

}  // namespace

gen::TelemetryTelemetryHistogram histogram2Model(std::string name,
                                                 const introspect::HistogramSnapshot& snapshot) {
  gen::TelemetryTelemetryHistogram out;
  out.Name = std::move(name);
  out.Count = static_cast<int64_t>(snapshot.GetHistogramCount());
  out.Sum = FiniteOrZero(snapshot.GetHistogramSum());
  for (const auto& [upperBound, count] : snapshot.GetHistogramBuckets()) {
    // Catches both signs. With buckets 5 -> 4 and +Inf -> 6 only the first is kept, and the two
    // samples above 5 still show as Count 6 minus 4.
    if (std::isinf(upperBound)) continue;
    gen::TelemetryBucket& bucket = out.Buckets.emplace_back();
    bucket.UpperBound = upperBound;
    bucket.Count = static_cast<int64_t>(count);
  }
  return out;
}

gen::TelemetryTelemetrySummary summary2Model(std::string name,
                                             const introspect::SummarySnapshot& snapshot) {
  const std::map<double, double> quantiles = snapshot.GetSummaryQuantiles();
  gen::TelemetryTelemetrySummary out;
  out.Name = std::move(name);
  out.Count = static_cast<int64_t>(snapshot.GetSummaryCount());
  out.Sum = FiniteOrZero(snapshot.GetSummarySum());
  out.Min = ValueAt(quantiles, 0);
  out.Max = ValueAt(quantiles, 1);
  out.Median = ValueAt(quantiles, 0.5);
  out.P75 = ValueAt(quantiles, 0.75);
  out.P95 = ValueAt(quantiles, 0.95);
  out.P99 = ValueAt(quantiles, 0.99);
  out.P999 = ValueAt(quantiles, 0.999);
  return out;
}

gen::TelemetryInfo FullTelemetry2Model(std::string_view prefix) {
  gen::TelemetryInfo info;
  introspect::FullTelemetrySnapshot(
      [&](const std::string& name, const introspect::MetricSnapshot& snapshot) {
        // Returning leaves only this metric out; the walk goes on with the next.
        if (!name.starts_with(prefix)) return;
        if (auto* c = dynamic_cast<const introspect::CounterSnapshot*>(&snapshot)) {
          // Tested before emplace_back, so a skipped metric leaves no half-filled entry behind.
          if (!std::isfinite(c->CounterVal())) return;
          gen::TelemetryTelemetryCounter& counter = info.Counters.emplace_back();
          counter.Name = name;
          counter.Count = c->CounterVal();
        } else if (auto* g = dynamic_cast<const introspect::GaugeSnapshot*>(&snapshot)) {
          if (!std::isfinite(g->GaugeVal())) return;
          gen::TelemetryTelemetryGauge& gauge = info.Gauges.emplace_back();
          gauge.Name = name;
          gauge.Value = g->GaugeVal();
        } else if (auto* h = dynamic_cast<const introspect::HistogramSnapshot*>(&snapshot)) {
          // No finiteness test here: the converter writes 0 for a bad sum, so the histogram itself
          // stays listed.
          info.Histograms.push_back(histogram2Model(name, *h));
        } else if (auto* s = dynamic_cast<const introspect::SummarySnapshot*>(&snapshot)) {
          info.Summaries.push_back(summary2Model(name, *s));
        }
      });
  return info;
}

}  // namespace peldor::dwix::util
