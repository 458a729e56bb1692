/*
 * Fills the telemetry struct by fetching or creating each counter under its fixed name.
 */
#include "stats_controller/telemetry.h"

namespace peldor::stats_controller {

// The tests read these counters with ':' for the dot and '_' for the dashes, as in
// scntrlr:data_spilled_out_count, so a rename here must be repeated there.
telemetry::telemetry()
    : dataChanneled(introspect::GetOrCreateTelemetryCounter("scntrlr.data-channeled-count")),
      dataSpilledOut(introspect::GetOrCreateTelemetryCounter("scntrlr.data-spilled-out-count")),
      dataPostArgNil(introspect::GetOrCreateTelemetryCounter("scntrlr.data-post-arg-nil-count")),
      tsdbFlushBuffersError(
          introspect::GetOrCreateTelemetryCounter("scntrlr.tsdb-flush-buffers-error-count")),
      snapshotsDropped(introspect::GetOrCreateTelemetryCounter("scntrlr.snapshots-dropped-count")),
      cdfPostSpilledOut(introspect::GetOrCreateTelemetryCounter("scntrlr.cdf-post-spilled-out")),
      oapDataPostSpilledOut(
          introspect::GetOrCreateTelemetryCounter("scntrlr.oap-data-post-spilled-out")) {}

}  // namespace peldor::stats_controller
