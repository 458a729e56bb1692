/*
 * Binds the DURV collector's counter handles once, at construction; the counting itself then
 * happens inline through the class's methods.
 */
#include "collectionmgr/durv_telemetry.h"

#include <string>
#include <string_view>

namespace peldor::collectionmgr {
namespace {

// The prefix is joined here, so "success-post-data-count" is looked up as
// "collectionmgr.durv.success-post-data-count".
std::shared_ptr<introspect::Counter> durvCounter(std::string_view name) {
  return introspect::GetOrCreateTelemetryCounter("collectionmgr.durv." + std::string(name));
}

}  // namespace

durvTelemetry::durvTelemetry()
    : errorExecutingQuery_(durvCounter("error-connecting-api-count")),
      successExecuteQuery_(durvCounter("success-connecting-api-count")),
      successPostData_(durvCounter("success-post-data-count")),
      dataSpillDuringPostData_(durvCounter("data-spill-during-post-data-count")),
      emptyResponse_(durvCounter("empty-response-count")) {}

}  // namespace peldor::collectionmgr
