#include "sampling_manager/telemetry.h"

namespace peldor::sampling_manager {

telemetry::telemetry()
    : queriesToExecute(introspect::GetOrCreateTelemetrySummary("sm.queries-to-execute")),
      queriesRetry(introspect::GetOrCreateTelemetryCounter("sm.queries-retry-count")),
      spillPostData(introspect::GetOrCreateTelemetryCounter("sm.spill-post-data-count")),
      queriesNotFound(introspect::GetOrCreateTelemetryCounter("sm.queries-not-found-count")),
      queriesExceedingTTL(
          introspect::GetOrCreateTelemetryCounter("sm.queries-execeeding-TTL-count")),
      executionsRefused(introspect::GetOrCreateTelemetryCounter("sm.executions-refused-count")),
      executionsInProgress(introspect::GetOrCreateTelemetryGauge("sm.executions-in-progress")),
      lastSecondHandled(introspect::GetOrCreateTelemetryGauge("sm.last-second-handled")) {}

}  // namespace peldor::sampling_manager
