// A collector is anything a Registry gathers: a single metric, a metric vector, a gauge
// function or a group of families such as the process metrics.
//
// Describe tells the registry, once at registration, which families the collector will produce;
// the registry checks those names and refuses duplicates. Collect runs on the gathering thread,
// possibly while other threads update the metrics, and must be safe to call at any time.
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/metrics/metric_family.h"

namespace peldor::base::metrics {

// The name and help of a single metric or of a metric vector.
struct Opts {
  std::string name;
  std::string help;
};

// What a collector declares about one family it produces.
struct Desc {
  std::string name;
  std::string help;
  MetricType type = MetricType::kUntyped;
  std::vector<std::string> label_names;  // the variable labels of a vector, in declared order
  // Set when the collector was built with settings it cannot honour (unsorted histogram buckets,
  // a reserved label name, ...); Register refuses the collector with this error.
  Error err;
};

class Collector {
 public:
  virtual ~Collector() = default;
  virtual std::vector<Desc> Describe() const = 0;
  // Appends one family per described name that currently has series; a family without series
  // may be left out.
  virtual void Collect(std::vector<MetricFamily>& out) const = 0;
};

// The description of a single metric or of a vector (with its label names).
Desc MakeDesc(const Opts& opts, MetricType type, Error err = {},
              std::vector<std::string> label_names = {});

// A family of one series, as a single metric collects itself.
MetricFamily SingleSeriesFamily(const Opts& opts, MetricType type, Metric m);

}  // namespace peldor::base::metrics
