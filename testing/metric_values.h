// For tests: the current value of a counter, gauge or gauge function of the process-wide
// metrics registry, by its registry name
// ("statsprovider:securitycontext:get_host_auth_info_error_count"). Tests compare values before
// and after what they do, since other tests of the same program may move the same metric.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/metric_family.h"
#include "base/metrics/registry.h"

namespace peldor::testing {

// 0 for a name nothing registered yet; NaN for a metric of another kind.
inline double MetricValue(const std::string& registryName) {
  auto registered = base::metrics::DefaultRegistry().Lookup(registryName);
  if (!registered) return 0;
  if (auto c = std::dynamic_pointer_cast<base::metrics::Counter>(registered->collector)) {
    return c->Value();
  }
  if (auto g = std::dynamic_pointer_cast<base::metrics::Gauge>(registered->collector)) {
    return g->Value();
  }
  if (std::dynamic_pointer_cast<base::metrics::GaugeFunc>(registered->collector)) {
    std::vector<base::metrics::MetricFamily> families;
    registered->collector->Collect(families);
    if (families.size() == 1 && families[0].metrics.size() == 1 && families[0].metrics[0].gauge) {
      return *families[0].metrics[0].gauge;
    }
  }
  return std::nan("");
}

// The observations a summary has recorded so far: how many, and their sum. Zeros for a name
// nothing registered yet or a metric of another kind.
struct SummaryTotals {
  uint64_t count = 0;
  double sum = 0;
};

inline SummaryTotals SummaryTotalsOf(const std::string& registryName) {
  auto registered = base::metrics::DefaultRegistry().Lookup(registryName);
  if (!registered) return {};
  std::vector<base::metrics::MetricFamily> families;
  registered->collector->Collect(families);
  if (families.size() != 1 || families[0].metrics.size() != 1) return {};
  const std::optional<base::metrics::SummaryValue>& summary = families[0].metrics[0].summary;
  if (!summary) return {};
  return {summary->sample_count, summary->sample_sum};
}

// The values of some metrics when it was made, to tell later how much each has moved: other
// tests of the same program move the same metrics.
class MetricDeltas {
 public:
  explicit MetricDeltas(std::initializer_list<const char*> registryNames) {
    for (const char* name : registryNames) before_[name] = MetricValue(name);
  }
  double Delta(const std::string& registryName) const {
    return MetricValue(registryName) - before_.at(registryName);
  }

 private:
  std::map<std::string, double> before_;
};

}  // namespace peldor::testing
