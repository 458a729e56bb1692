/*
 * Adds up the pool's usage counts and exposes them, with the number of stored objects, as registry
 * gauges. publishGauges puts a weak pointer into one process-wide slot; when a gauge is read, its
 * function locks that pointer, takes one number from the telemetry and returns it as a double.
 * Publishing again redirects all the gauges without registering them anew.
 */
#include "propool/telemetry.h"

#include <mutex>
#include <utility>

namespace peldor::propool {

telemetry::telemetry(std::function<int64_t()> checkedInValSupplier)
    : fabricated_(introspect::GetOrCreateTelemetryCounter("propool.fabricated")),
      proxyDroppedDueToError_(
          introspect::GetOrCreateTelemetryCounter("propool.proxy-dropped-due-to-error-count")),
      checkedInValSupplier_(std::move(checkedInValSupplier)) {}

int64_t telemetry::inUse() const {
  int64_t sum = 0;
  // The categories are read one after another, not as one snapshot: while calls start and end, the
  // sum may match no single moment.
  for (const paddedCount& v : usageValues_) sum += v.value.load(std::memory_order_relaxed);
  return sum;
}

namespace {

// The registry keeps the first function registered under a name, so each gauge reads the pool
// started last through this slot. It holds no pool alive: a pool that is gone reads 0.
class gaugeSlot {
 public:
  gaugeSlot() {
    using reader = int64_t (*)(const telemetry&);
    // Lambdas without captures convert to plain function pointers, so each gauge function below
    // copies its reader and does not depend on this local array. The arguments 0 to 5 are the
    // values usage::CategoryOf returns.
    const std::pair<const char*, reader> gauges[] = {
        {"propool.checked-in", [](const telemetry& t) { return t.checkedIn(); }},
        {"propool.in-use", [](const telemetry& t) { return t.inUse(); }},
        {"propool.usage-generic", [](const telemetry& t) { return t.usageValue(0); }},
        {"propool.usage-provider-manager", [](const telemetry& t) { return t.usageValue(1); }},
        {"propool.usage-counter-refresher", [](const telemetry& t) { return t.usageValue(2); }},
        {"propool.usage-query-controller", [](const telemetry& t) { return t.usageValue(3); }},
        {"propool.usage-sampling-manager", [](const telemetry& t) { return t.usageValue(4); }},
        {"propool.usage-not-categorized", [](const telemetry& t) { return t.usageValue(5); }},
    };
    for (const auto& [name, read] : gauges) {
      introspect::GetOrCreateTelemetryGaugeFunc(name, [this, read] {
        // The shared pointer keeps the telemetry alive for the whole read, and mu_ is free again
        // before the reader runs.
        std::shared_ptr<const telemetry> tele = current();
        return tele ? static_cast<double>(read(*tele)) : 0.0;
      });
    }
  }

  void publish(std::weak_ptr<const telemetry> tele) {
    std::lock_guard lock(mu_);
    tele_ = std::move(tele);
  }

 private:
  std::shared_ptr<const telemetry> current() const {
    std::lock_guard lock(mu_);
    return tele_.lock();
  }

  // Guards tele_, which publish may replace while another thread reads a gauge.
  mutable std::mutex mu_;
  std::weak_ptr<const telemetry> tele_;
};

}  // namespace

void publishGauges(std::weak_ptr<const telemetry> tele) {
  // Built on the first call and never deleted, because the registered functions keep a pointer to
  // it. A gauge read between that registration and the first publish gives 0.
  static gaugeSlot* const slot = new gaugeSlot();
  slot->publish(std::move(tele));
}

}  // namespace peldor::propool
