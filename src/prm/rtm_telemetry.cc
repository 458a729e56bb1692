/*
 * Joins a type's name with fixed metric names and asks the telemetry library for each counter or
 * summary by its full name, keeping nothing here.
 */
#include "prm/rtm_telemetry.h"

#include <string>

namespace peldor::prm {

rsrcTypeMgrTelemetry newRsrcTypeMgrTelemetry(std::string_view rType) {
  // The type name goes in unchecked and is copied, so the view need only live for this call; "DVS"
  // and "tracker-events-count" give "prm.DVS.tracker-events-count".
  const std::string prefix = "prm." + std::string(rType) + ".";
  auto counter = [&](std::string_view name) {
    return introspect::GetOrCreateTelemetryCounter(prefix + std::string(name));
  };
  auto summary = [&](std::string_view name) {
    return introspect::GetOrCreateTelemetrySummary(prefix + std::string(name));
  };
  // Designated initializers must keep the order in which the struct declares its fields.
  return {
      .periodicRefreshCount = counter("periodic-refresh-count"),
      .inventoryFetchFailureCount = counter("inventory-fetch-failure-count"),
      .resourceEventsSentCount = summary("resource-events-sent-count"),
      .resourceEventsDroppedCount = counter("resource-events-dropped-count"),
      .resourceEventsListDroppedCount = counter("resource-events-list-dropped-count"),
      .trackerEventsCount = summary("tracker-events-count"),
      .eventConversionFailureCount = counter("event-conversion-failure-count"),
      .periodicRefreshWaitTimeSummary = summary("periodic-refresh-wait-time-summary"),
  };
}

}  // namespace peldor::prm
