/*
 * Turns gathered metric families into typed read-only snapshots and hands them to a consumer one
 * by one. FullTelemetrySnapshot gathers from the default registry and passes the result to
 * SnapshotFamilies, which runs Consume on each family. Only families with a single metric without
 * labels get through; the others are logged at debug level and skipped. Snapshots are temporaries
 * made for one consumer call, so a consumer must copy out what it wants to keep.
 */
#include "introspect/snapshot.h"

#include <utility>

#include "base/errors/error.h"
#include "base/metrics/registry.h"
#include "introspect/logger.h"

namespace peldor::introspect {
namespace {

namespace metrics = base::metrics;

class counterSnapshot final : public CounterSnapshot {
 public:
  explicit counterSnapshot(double data) : data_(data) {}
  double CounterVal() const override { return data_; }

 private:
  double data_;
};

class gaugeSnapshot final : public GaugeSnapshot {
 public:
  explicit gaugeSnapshot(double data) : data_(data) {}
  double GaugeVal() const override { return data_; }

 private:
  double data_;
};

// Refers to the gathered value instead of copying it, so it is valid only while the family it came
// from lives.
class histogramSnapshot final : public HistogramSnapshot {
 public:
  explicit histogramSnapshot(const metrics::HistogramValue& data) : data_(data) {}
  std::map<double, uint64_t> GetHistogramBuckets() const override {
    std::map<double, uint64_t> out;
    // Counts are cumulative: 2 observations up to 1 and 3 more up to 5 give {1: 2, 5: 5}. Buckets
    // with an equal bound would collapse into the last one.
    for (const metrics::Bucket& b : data_.buckets) out[b.upper_bound] = b.cumulative_count;
    return out;
  }
  uint64_t GetHistogramCount() const override { return data_.sample_count; }
  double GetHistogramSum() const override { return data_.sample_sum; }

 private:
  const metrics::HistogramValue& data_;
};

// Borrows its data as the histogram snapshot does.
class summarySnapshot final : public SummarySnapshot {
 public:
  explicit summarySnapshot(const metrics::SummaryValue& data) : data_(data) {}
  uint64_t GetSummaryCount() const override { return data_.sample_count; }
  std::map<double, double> GetSummaryQuantiles() const override {
    std::map<double, double> out;
    for (const metrics::Quantile& q : data_.quantiles) out[q.quantile] = q.value;
    return out;
  }
  double GetSummarySum() const override { return data_.sample_sum; }

 private:
  const metrics::SummaryValue& data_;
};

// Hands the family's one metric to the consumer, or says why it cannot.
base::Error Consume(const metrics::MetricFamily& family, const SnapshotConsumer& consumer) {
  if (family.name.empty()) return base::Error::New("metric name nil");
  // Has to come before the next check, which calls front() and needs at least one metric.
  if (family.metrics.empty()) return base::Error::New("empty metric");
  // One metric with labels is refused too, since the consumer gets only the family's name and the
  // labels would be lost.
  if (family.metrics.size() > 1 || !family.metrics.front().labels.empty()) {
    return base::Error::New("metric is of vector type");
  }
  const metrics::Metric& m = family.metrics.front();
  switch (family.type) {
    case metrics::MetricType::kCounter:
      // The type and the value are separate fields, so each case checks that its value is present
      // before dereferencing it.
      if (!m.counter) return base::Error::New("nil counter");
      consumer(family.name, counterSnapshot(*m.counter));
      return {};
    case metrics::MetricType::kGauge:
      if (!m.gauge) return base::Error::New("nil gauge");
      consumer(family.name, gaugeSnapshot(*m.gauge));
      return {};
    case metrics::MetricType::kSummary:
      if (!m.summary) return base::Error::New("nil summary");
      consumer(family.name, summarySnapshot(*m.summary));
      return {};
    case metrics::MetricType::kHistogram:
      if (!m.histogram) return base::Error::New("nil histogram");
      consumer(family.name, histogramSnapshot(*m.histogram));
      return {};
    case metrics::MetricType::kUntyped:
      // Leaves the switch for the error below, as would a type value outside the enum.
      break;
  }
  return base::Error::New("invalid metric type");
}

}  // namespace

void SnapshotFamilies(std::span<const metrics::MetricFamily> families,
                      const SnapshotConsumer& consumer) {
  for (const metrics::MetricFamily& family : families) {
    // A refused family does not end the loop; the ones after it still reach the consumer.
    if (base::Error err = Consume(family, consumer)) {
      Loggers().Logger().Debug("unable to get counter for the metric", plogger::Err(err));
    }
  }
}

void FullTelemetrySnapshot(const SnapshotConsumer& consumer) {
  auto [families, err] = metrics::DefaultRegistry().Gather();
  // On a gather error the consumer is not called at all, even if some families were returned.
  if (err) {
    Loggers().Logger().Error("Error getting metrics data", plogger::Err(err));
    return;
  }
  // The families are local to this call and outlive every snapshot that refers to them.
  SnapshotFamilies(families, consumer);
}

}  // namespace peldor::introspect
