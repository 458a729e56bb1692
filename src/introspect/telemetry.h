// Telemetry for every component: counters, gauges, gauge functions and summaries, created on
// first use by name in the process-wide metrics registry (base::metrics::DefaultRegistry()).
//
// A component names a metric with a dotted kebab-case name, its prefix, a dot and the metric's
// own name ("introspect.zap-emit-count"); the registry knows it with every "." turned into ":"
// and every "-" into "_" ("introspect:zap_emit_count"), and it is logged, snapshotted and
// exported under that form. Components create their handles once and keep them: updates touch
// only the handle and are lock-free for counters and gauges.
//
// Asking again for a name returns a new handle on the metric already registered, when it offers
// what was asked for (a counter handle may move a gauge). A name held by another kind, or a name
// the registry refuses, is a programming error: it is logged at panic level, which throws
// base::Panic. Metrics are never unregistered. Everything here is safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace peldor::introspect {

class Counter {
 public:
  virtual ~Counter() = default;
  // The name in registry form.
  virtual const std::string& GetName() const = 0;
  // Adds `v`; a negative `v` on a counter is a programming error and throws base::Panic.
  virtual void Inc(double v) = 0;
};

class Gauge {
 public:
  virtual ~Gauge() = default;
  virtual void Dec(double v) = 0;
  virtual const std::string& GetName() const = 0;
  virtual void Inc(double v) = 0;
  // Sets the gauge to `v`.
  virtual void Update(double v) = 0;
};

class Summary {
 public:
  virtual ~Summary() = default;
  virtual const std::string& GetName() const = 0;
  // Records one observation.
  virtual void Update(double v) = 0;
};

// "a.b-c" -> "a:b_c".
std::string RegistryName(std::string_view name);

// An empty name throws base::Panic "Friends, empty telemetry names are not allowed" (all four).
std::shared_ptr<Counter> GetOrCreateTelemetryCounter(std::string_view name);
std::shared_ptr<Gauge> GetOrCreateTelemetryGauge(std::string_view name);
// A summary with quantiles 0, 0.5, 0.75, 0.95, 0.99, 0.999 and 1 over the last 10 minutes;
// count and sum cover every observation.
std::shared_ptr<Summary> GetOrCreateTelemetrySummary(std::string_view name);
// Registers a gauge whose value `fn` computes on the gathering thread whenever the registry is
// gathered. A name already in use, a name the registry refuses, or an empty `fn` leaves the
// registry as it was: the first function registered under a name stays.
void GetOrCreateTelemetryGaugeFunc(std::string_view name, std::function<double()> fn);

}  // namespace peldor::introspect
