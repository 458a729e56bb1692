/*
 * Binds each counter to a handle when the object is built, found or created under the common
 * prefix plus its own name, so that counting later needs no lookup by name.
 */
#include "collectionmgr/naxt_telemetry.h"

#include <string>
#include <string_view>

namespace peldor::collectionmgr {
namespace {

std::shared_ptr<introspect::Counter> counter(std::string_view name) {
  return introspect::GetOrCreateTelemetryCounter("collectionmgr.naxt." + std::string(name));
}

}  // namespace

naxtTelemetry::naxtTelemetry()
    : errorCreatingStream_(counter("error-creating-stream-count")),
      errorDuringDataCollection_(counter("error-during-data-collection-count")),
      successPostData_(counter("success-post-data-count")),
      dataSpillDuringPostData_(counter("data-spill-during-post-data-count")) {}

}  // namespace peldor::collectionmgr
