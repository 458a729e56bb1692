/*
 * Binds the peer collector's counters to the process-wide telemetry registry when a
 * peldorTelemetry is constructed.
 */
#include "collectionmgr/peldor_telemetry.h"

#include <string>
#include <string_view>

namespace peldor::collectionmgr {
namespace {

// Adds the prefix the counters share: "error-opening-stream-count" becomes
// "collectionmgr.peldor.error-opening-stream-count". An existing counter is reused, so its total
// carries on.
std::shared_ptr<introspect::Counter> counter(std::string_view name) {
  return introspect::GetOrCreateTelemetryCounter("collectionmgr.peldor." + std::string(name));
}

}  // namespace

peldorTelemetry::peldorTelemetry()
    : dataSpillDuringPostData_(counter("data-spill-during-post-data-from-oap-count")),
      errorDuringDataCollection_(counter("error-during-data-collection-count")),
      errorOpeningStream_(counter("error-opening-stream-count")),
      successPostData_(counter("success-post-data-from-oap-count")),
      successPostDurvData_(counter("success-receive-durv-data-count")) {}

}  // namespace peldor::collectionmgr
