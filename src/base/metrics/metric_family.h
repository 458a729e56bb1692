// The plain record model of gathered metrics: what Registry::Gather returns, what the text
// exposition writes and what the text parser reads back. Values only, no behaviour, safe to copy
// and to hand to other threads.
//
// A family holds every series of one metric name. Each series carries exactly one of the
// per-kind values, the one that matches the family's type; the others stay empty, so a reader
// can tell a value that is missing from a value of 0.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::metrics {

enum class MetricType { kCounter, kGauge, kSummary, kUntyped, kHistogram };

// "counter", "gauge", "summary", "untyped" or "histogram", as the exposition writes them.
std::string_view MetricTypeName(MetricType type);
// The type written as `name`, or nothing for an unknown name.
std::optional<MetricType> MetricTypeFromName(std::string_view name);

struct LabelPair {
  std::string name;
  std::string value;
  friend auto operator<=>(const LabelPair&, const LabelPair&) = default;
};

struct Quantile {
  double quantile = 0;
  double value = 0;
  friend bool operator==(const Quantile&, const Quantile&) = default;
};

// A cumulative histogram bucket: the number of observations less than or equal to the bound.
// The +Inf bucket is never stored; its count is the histogram's sample count.
struct Bucket {
  double upper_bound = 0;
  uint64_t cumulative_count = 0;
  friend bool operator==(const Bucket&, const Bucket&) = default;
};

struct SummaryValue {
  uint64_t sample_count = 0;
  double sample_sum = 0;
  std::vector<Quantile> quantiles;  // sorted by quantile
  friend bool operator==(const SummaryValue&, const SummaryValue&) = default;
};

struct HistogramValue {
  uint64_t sample_count = 0;
  double sample_sum = 0;
  std::vector<Bucket> buckets;  // sorted by upper bound, +Inf left out
  friend bool operator==(const HistogramValue&, const HistogramValue&) = default;
};

struct Metric {
  std::vector<LabelPair> labels;  // sorted by label name
  std::optional<double> counter;
  std::optional<double> gauge;
  std::optional<double> untyped;
  std::optional<SummaryValue> summary;
  std::optional<HistogramValue> histogram;
  std::optional<int64_t> timestamp_ms;
  friend bool operator==(const Metric&, const Metric&) = default;
};

struct MetricFamily {
  std::string name;
  std::string help;
  MetricType type = MetricType::kUntyped;
  std::vector<Metric> metrics;
  friend bool operator==(const MetricFamily&, const MetricFamily&) = default;
};

}  // namespace peldor::base::metrics
