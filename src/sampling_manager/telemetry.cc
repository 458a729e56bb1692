/*
 * Binds each member to a summary or counter obtained by name from introspect. The strings are the
 * exported names, so changing one breaks whatever reads the telemetry under the old name.
 */
#include "sampling_manager/telemetry.h"

namespace peldor::sampling_manager {

telemetry::telemetry()
    : queriesToExecute(introspect::GetOrCreateTelemetrySummary("sm.queries-to-execute")),
      queriesRetry(introspect::GetOrCreateTelemetryCounter("sm.queries-retry-count")),
      spillPostData(introspect::GetOrCreateTelemetryCounter("sm.spill-post-data-count")),
      queriesNotFound(introspect::GetOrCreateTelemetryCounter("sm.queries-not-found-count")),
      queriesExceedingTTL(
          introspect::GetOrCreateTelemetryCounter("sm.queries-execeeding-TTL-count")) {}

}  // namespace peldor::sampling_manager
