/*
 * Fills the struct of metric handles by asking the introspect registry for each metric by name.
 * The registry is asked to get or create, so a repeated call does not set up a second group of
 * metrics.
 */
#include "streammgr/telemetry.h"

#include <string>
#include <string_view>

namespace peldor::streammgr {
namespace {

// The suffix is appended as given, so named("spill-data-count") yields
// "streammgrspill-data-count".
std::string named(std::string_view suffix) { return "streammgr" + std::string(suffix); }

}  // namespace

telemetry newTelemetry() {
  return {
      .successPostData = introspect::GetOrCreateTelemetryCounter(named("success-post-data-count")),
      .spillData = introspect::GetOrCreateTelemetryCounter(named("spill-data-count")),
      .spillPostDataToClient =
          introspect::GetOrCreateTelemetryCounter(named("spill-post-data-to-client-count")),
      .clientHandlerCount = introspect::GetOrCreateTelemetryGauge(named("client-handler-count")),
      .clientHandlerSuccessPostData =
          introspect::GetOrCreateTelemetryCounter(named("client-handler-success-post-data-count")),
      .clientHandlerSpillData =
          introspect::GetOrCreateTelemetryCounter(named("client-handler-spill-data-count")),
  };
}

}  // namespace peldor::streammgr
