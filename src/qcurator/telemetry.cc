/*
 * Binds the curator's telemetry handles to their metric names when a curator is built, so that
 * later updates need no lookup by name. Every curator asks for the same names, which is why each
 * metric is fetched if it exists and created only otherwise.
 */
#include "qcurator/telemetry.h"

namespace peldor::qcurator {

queryCuratorTele::queryCuratorTele()
    : catalogueReadTime(introspect::GetOrCreateTelemetrySummary(kCatalogueReadTimeSummaryName)),
      catalogueReadError(introspect::GetOrCreateTelemetryCounter(kCatalogueReadErrorCountName)),
      emptyAcqSpecFetched(introspect::GetOrCreateTelemetryCounter(kEmptyAcqSpecFetchedCountName)),
      providerNotAvailable(introspect::GetOrCreateTelemetryCounter(kProviderNotAvailableCountName)),
      bridgeIDConversionFailure(
          introspect::GetOrCreateTelemetryCounter(kBridgeIDConversionFailureCountName)),
      noneCounterMetadataForProvider(
          introspect::GetOrCreateTelemetryCounter(kNoneCounterMetadataForProviderCountName)),
      acqSpecWithoutCounter(
          introspect::GetOrCreateTelemetryCounter(kAcqSpecWithoutCounterCountName)),
      acqSpecWithoutResources(
          introspect::GetOrCreateTelemetryCounter(kAcqSpecWithoutResourcesCountName)) {}

}  // namespace peldor::qcurator
