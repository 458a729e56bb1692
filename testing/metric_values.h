// For tests: the current value of a counter or gauge of the process-wide metrics registry, by
// its registry name ("statsprovider:securitycontext:get_host_auth_info_error_count"). Tests
// compare values before and after what they do, since other tests of the same program may move
// the same metric.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/registry.h"

namespace peldor::testing {

// 0 for a name nothing registered yet; NaN for a metric that is neither a counter nor a gauge.
inline double MetricValue(const std::string& registryName) {
  auto registered = base::metrics::DefaultRegistry().Lookup(registryName);
  if (!registered) return 0;
  if (auto c = std::dynamic_pointer_cast<base::metrics::Counter>(registered->collector)) {
    return c->Value();
  }
  if (auto g = std::dynamic_pointer_cast<base::metrics::Gauge>(registered->collector)) {
    return g->Value();
  }
  return std::nan("");
}

}  // namespace peldor::testing
