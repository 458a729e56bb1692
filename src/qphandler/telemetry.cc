/*
 * Binds each member of the handler's telemetry to its metric name through the get-or-create calls,
 * so a second handler in the same process adds to the same metrics.
 */
#include "qphandler/telemetry.h"

namespace peldor::qphandler {

// Every member is set here, so the handlers use the pointers without checking them. A new metric
// needs its name, its member and an entry here.
qpHandlerTele::qpHandlerTele()
    : unsupportedRegistration(
          introspect::GetOrCreateTelemetryCounter(kUnsupportedRegistrationCountName)),
      unsupportedUnregistration(
          introspect::GetOrCreateTelemetryCounter(kUnsupportedUnregistrationCountName)),
      adviceRetrieval(introspect::GetOrCreateTelemetryCounter(kAdviceRetrievalCountName)),
      contradictoryAdvice(introspect::GetOrCreateTelemetrySummary(kContradictoryAdviceSummaryName)),
      registrationAdvice(introspect::GetOrCreateTelemetrySummary(kRegistrationAdviceSummaryName)),
      unregistrationAdvice(
          introspect::GetOrCreateTelemetrySummary(kUnregistrationAdviceSummaryName)),
      inventoryFetchFailure(
          introspect::GetOrCreateTelemetryCounter(kInventoryFetchFailureCountName)),
      hostUnregBeforeRpcReturns(
          introspect::GetOrCreateTelemetryCounter(kHostUnregBeforeRpcReturnsCountName)) {}

}  // namespace peldor::qphandler
