/*
 * Maps metric types to their exposition words and back; both directions use the one switch, so
 * each word is spelled in one place.
 */
#include "base/metrics/metric_family.h"

namespace peldor::base::metrics {

std::string_view MetricTypeName(MetricType type) {
  switch (type) {
    case MetricType::kCounter:
      return "counter";
    case MetricType::kGauge:
      return "gauge";
    case MetricType::kSummary:
      return "summary";
    case MetricType::kHistogram:
      return "histogram";
    case MetricType::kUntyped:
      break;
  }
  return "untyped";
}

std::optional<MetricType> MetricTypeFromName(std::string_view name) {
  // A new enumerator must join this list too, or its word will not be recognised.
  for (MetricType t : {MetricType::kCounter, MetricType::kGauge, MetricType::kSummary,
                       MetricType::kUntyped, MetricType::kHistogram}) {
    if (MetricTypeName(t) == name) return t;
  }
  return std::nullopt;
}

}  // namespace peldor::base::metrics
