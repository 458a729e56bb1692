/*
 * Builds the descriptions and one-series families that metrics hand to the registry, copying name
 * and help from the caller's options.
 */
#include "base/metrics/collector.h"

#include <utility>

namespace peldor::base::metrics {

Desc MakeDesc(const Opts& opts, MetricType type, Error err, std::vector<std::string> label_names) {
  Desc d;
  d.name = opts.name;
  d.help = opts.help;
  d.type = type;
  d.label_names = std::move(label_names);
  d.err = std::move(err);
  return d;
}

MetricFamily SingleSeriesFamily(const Opts& opts, MetricType type, Metric m) {
  MetricFamily f{.name = opts.name, .help = opts.help, .type = type, .metrics = {}};
  // Pushed afterwards because a braced initializer list would copy the metric.
  f.metrics.push_back(std::move(m));
  return f;
}

}  // namespace peldor::base::metrics
