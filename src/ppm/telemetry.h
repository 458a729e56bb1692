// The manager's metrics ("ppm.*"), and the times of its provider refresh task's start,
// cancellation and shutdown, which are kept but not published. Made twice, two telemetry records
// share their metrics. Safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock/clock.h"
#include "introspect/telemetry.h"

namespace peldor::ppm {

class telemetry {
 public:
  telemetry();

  const std::shared_ptr<introspect::Counter> providerRefreshCount;
  const std::shared_ptr<introspect::Counter> counterRefreshCount;
  const std::shared_ptr<introspect::Counter> noHostsReplyCount;
  const std::shared_ptr<introspect::Counter> persistenceErrorCount;
  const std::shared_ptr<introspect::Counter> upsertedCounterCount;
  const std::shared_ptr<introspect::Counter> fetchCidMidFromDbFailedCount;
  const std::shared_ptr<introspect::Counter> unregisteredCounterCount;
  const std::shared_ptr<introspect::Counter> newProviderCount;
  const std::shared_ptr<introspect::Summary> counterListingSummary;
  const std::shared_ptr<introspect::Counter> inventoryFailureCount;
  const std::shared_ptr<introspect::Counter> eventsSentCount;
  const std::shared_ptr<introspect::Counter> eventsDroppedCount;
  const std::shared_ptr<introspect::Counter> ghostsRemovedViewCount;
  const std::shared_ptr<introspect::Counter> ghostsRemovedDbsCount;
  const std::shared_ptr<introspect::Counter> hostTrackerEventCount;
  const std::shared_ptr<introspect::Counter> hostTrackerEventIgnoredCount;
  const std::shared_ptr<introspect::Counter> unknownUnregCidCount;
  const std::shared_ptr<introspect::Counter> transitionedTempU2UCount;

  // Each is kept the first time only.
  void setPeriodicProviderRefreshStarted(base::Time t);
  void setPeriodicProviderRefreshCancelled(base::Time t);
  void setShutdown(base::Time t);

 private:
  mutable std::mutex mu_;
  std::optional<base::Time> periodicProviderRefreshStarted_;
  std::optional<base::Time> periodicProviderRefreshCancelled_;
  std::optional<base::Time> shutdown_;
};

// What the two gauge functions read: the number of providers in the view and of open event
// channels.
struct gaugeReaders {
  std::function<double()> providerCacheSize;
  std::function<double()> openEventChannels;
};

// Points "ppm.provider-cache-size" and "ppm.open-event-channels" at `readers` from now on; they
// read 0 once it is gone.
void publishGauges(std::weak_ptr<const gaugeReaders> readers);

}  // namespace peldor::ppm
