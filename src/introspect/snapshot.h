// A snapshot of every metric in the process-wide registry, one call of a consumer per metric,
// for the periodic telemetry log and the telemetry service of the API.
//
// The consumer receives the registry-form name and one of the four snapshot kinds below; it
// tells them apart with dynamic_cast. Snapshots are values taken at gather time, valid only
// during the call. The consumer runs on the caller's thread, before FullTelemetrySnapshot
// returns.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "base/metrics/metric_family.h"

namespace peldor::introspect {

class MetricSnapshot {
 public:
  virtual ~MetricSnapshot() = default;
};

class CounterSnapshot : public MetricSnapshot {
 public:
  virtual double CounterVal() const = 0;
};

class GaugeSnapshot : public MetricSnapshot {
 public:
  virtual double GaugeVal() const = 0;
};

class HistogramSnapshot : public MetricSnapshot {
 public:
  // Upper bound -> cumulative count; the implied +Inf bucket is not among them.
  virtual std::map<double, uint64_t> GetHistogramBuckets() const = 0;
  virtual uint64_t GetHistogramCount() const = 0;
  virtual double GetHistogramSum() const = 0;
};

class SummarySnapshot : public MetricSnapshot {
 public:
  virtual uint64_t GetSummaryCount() const = 0;
  // Quantile -> value; a quantile of an empty window reads NaN.
  virtual std::map<double, double> GetSummaryQuantiles() const = 0;
  virtual double GetSummarySum() const = 0;
};

using SnapshotConsumer =
    std::function<void(const std::string& name, const MetricSnapshot& snapshot)>;

// Gathers the registry and hands every metric to `consumer`, in name order. A failed gather is
// logged at error level ("Error getting metrics data") and the consumer is not called at all.
// A family that is not one plain metric (a vector, or a series with labels, or no value of its
// kind) is skipped with a debug record "unable to get counter for the metric".
void FullTelemetrySnapshot(const SnapshotConsumer& consumer);

// The checks and consumer calls of FullTelemetrySnapshot over families already gathered.
void SnapshotFamilies(std::span<const base::metrics::MetricFamily> families,
                      const SnapshotConsumer& consumer);

}  // namespace peldor::introspect
