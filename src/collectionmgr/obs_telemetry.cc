/*
 * Binds the observability collector's counter handles to counters that the introspect library
 * creates on first use.
 */
#include "collectionmgr/obs_telemetry.h"

#include <string>
#include <string_view>

namespace peldor::collectionmgr {
namespace {

// For example, "success-post-data-count" becomes "collectionmgr.obs.success-post-data-count". The
// view is copied into a string because operator+ does not join a string_view.
std::shared_ptr<introspect::Counter> obsCounter(std::string_view name) {
  return introspect::GetOrCreateTelemetryCounter("collectionmgr.obs." + std::string(name));
}

}  // namespace

obsTelemetry::obsTelemetry()
    : errorEstablishingConn_(obsCounter("error-establishing-conn-count")),
      errorReadingPayloadSize_(obsCounter("error-reading-payload-size-count")),
      recievedPayloadOfLargeSize_(obsCounter("recieved-payload-of-larger-size-count")),
      errorReadingPayloadData_(obsCounter("error-reading-payload-data-count")),
      successPostData_(obsCounter("success-post-data-count")),
      dataSpillDuringPostData_(obsCounter("data-spill-during-post-data-count")) {}

}  // namespace peldor::collectionmgr
