// The metrics of one type manager, named "prm.<type>.<metric>" ("prm.VM.periodic-refresh-count").
// Made twice for one type, they share their metrics.
#pragma once

#include <memory>
#include <string_view>

#include "introspect/telemetry.h"

namespace peldor::prm {

struct rsrcTypeMgrTelemetry {
  // 1 per periodic refresh.
  std::shared_ptr<introspect::Counter> periodicRefreshCount;
  // 1 per failed inventory read, at registration or refresh.
  std::shared_ptr<introspect::Counter> inventoryFetchFailureCount;
  // The length of every list put on the event channel.
  std::shared_ptr<introspect::Summary> resourceEventsSentCount;
  // The length of every list dropped because the channel was full.
  std::shared_ptr<introspect::Counter> resourceEventsDroppedCount;
  // 1 per list dropped because the channel was full.
  std::shared_ptr<introspect::Counter> resourceEventsListDroppedCount;
  // The length of every list received from the tracker.
  std::shared_ptr<introspect::Summary> trackerEventsCount;
  // 1 per tracker event that could not be converted.
  std::shared_ptr<introspect::Counter> eventConversionFailureCount;
  // The nanoseconds each periodic refresh waited for the gate.
  std::shared_ptr<introspect::Summary> periodicRefreshWaitTimeSummary;
};

rsrcTypeMgrTelemetry newRsrcTypeMgrTelemetry(std::string_view rType);

}  // namespace peldor::prm
