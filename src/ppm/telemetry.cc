/*
 * Binds the manager's metrics to the process-wide registry. Counters and the summary are fetched
 * by name when a telemetry record is made. The two gauges instead go through a single slot:
 * publishGauges puts the current readers there, and the registered functions look them up at each
 * reading.
 */
#include "ppm/telemetry.h"

#include <utility>

namespace peldor::ppm {
namespace {

std::shared_ptr<introspect::Counter> counter(const char* name) {
  return introspect::GetOrCreateTelemetryCounter(name);
}

// A second call leaves the slot as it is: after times 5 and then 9 it still holds 5. Test and
// assignment share one lock, so of two threads only one can set it.
void keepFirst(std::mutex& mu, std::optional<base::Time>& slot, base::Time t) {
  std::lock_guard lock(mu);
  if (!slot) slot = t;
}

// The registry keeps the first function registered under a name, so each gauge reads the manager
// started last through this slot. It holds nothing alive: a manager that is gone reads 0.
class gaugeSlot {
 public:
  // The registered functions capture this, so the slot must live as long as the registry may call
  // them.
  gaugeSlot() {
    introspect::GetOrCreateTelemetryGaugeFunc("ppm.provider-cache-size", [this] {
      std::shared_ptr<const gaugeReaders> r = current();
      return r ? r->providerCacheSize() : 0.0;
    });
    introspect::GetOrCreateTelemetryGaugeFunc("ppm.open-event-channels", [this] {
      std::shared_ptr<const gaugeReaders> r = current();
      return r ? r->openEventChannels() : 0.0;
    });
  }

  void publish(std::weak_ptr<const gaugeReaders> readers) {
    std::lock_guard lock(mu_);
    readers_ = std::move(readers);
  }

 private:
  // The returned pointer keeps the readers alive for the length of one reading, even if their
  // owner lets go meanwhile. mu_ is released before a reader runs, so a slow reader does not block
  // publish().
  std::shared_ptr<const gaugeReaders> current() const {
    std::lock_guard lock(mu_);
    return readers_.lock();
  }

  mutable std::mutex mu_;
  std::weak_ptr<const gaugeReaders> readers_;
};

}  // namespace

telemetry::telemetry()
    : providerRefreshCount(counter("ppm.provider-refresh-count")),
      counterRefreshCount(counter("ppm.counter-refresh-count")),
      noHostsReplyCount(counter("ppm.no-hosts-reply-count")),
      persistenceErrorCount(counter("ppm.persistence-error-count")),
      upsertedCounterCount(counter("ppm.upserted-counter-count")),
      fetchCidMidFromDbFailedCount(counter("ppm.fetch-cidmid-from-db-failed-count")),
      unregisteredCounterCount(counter("ppm.unregistered-counter-count")),
      newProviderCount(counter("ppm.new-provider-count")),
      counterListingSummary(introspect::GetOrCreateTelemetrySummary("ppm.counter-listing-summary")),
      inventoryFailureCount(counter("ppm.inventory-failure-count")),
      eventsSentCount(counter("ppm.events-sent-count")),
      eventsDroppedCount(counter("ppm.events-dropped-count")),
      ghostsRemovedViewCount(counter("ppm.ghosts-removed-view-count")),
      ghostsRemovedDbsCount(counter("ppm.ghosts-removed-dbs-count")),
      hostTrackerEventCount(counter("ppm.host-tracker-event-count")),
      hostTrackerEventIgnoredCount(counter("ppm.host-tracker-event-ignored-count")),
      unknownUnregCidCount(counter("ppm.unknown-unreg-cid-count")),
      transitionedTempU2UCount(counter("ppm.transitioned-temp-u-2-u-count")) {}

void telemetry::setPeriodicProviderRefreshStarted(base::Time t) {
  keepFirst(mu_, periodicProviderRefreshStarted_, t);
}

void telemetry::setPeriodicProviderRefreshCancelled(base::Time t) {
  keepFirst(mu_, periodicProviderRefreshCancelled_, t);
}

void telemetry::setShutdown(base::Time t) { keepFirst(mu_, shutdown_, t); }

void publishGauges(std::weak_ptr<const gaugeReaders> readers) {
  // Made by the first call and never deleted, since the registry keeps functions that point to it.
  // Later calls only exchange the readers.
  static gaugeSlot* const slot = new gaugeSlot();
  slot->publish(std::move(readers));
}

}  // namespace peldor::ppm
