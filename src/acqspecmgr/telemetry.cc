/*
 * Ties the manager's metrics to their exported names when the struct is constructed. The names
 * come from the struct's own header, except that of the failed-check counter, which the validation
 * header defines beside the check that moves it.
 */
#include "acqspecmgr/telemetry.h"

#include "acqspecmgr/validation.h"

namespace peldor::acqspecmgr {

// The initialisers stand in the order of the fields, which is the order C++ runs them in.
acqSpecMgrTele::acqSpecMgrTele()
    : defaultTimeExceedsMax(
          introspect::GetOrCreateTelemetryCounter(kDefaultTimeExceedsMaxCountName)),
      exprZero(introspect::GetOrCreateTelemetryCounter(kAcqSpecExprZeroCountName)),
      exprUpdate(introspect::GetOrCreateTelemetryCounter(kAcqSpecExprUpdateCountName)),
      exprTimerFire(introspect::GetOrCreateTelemetryCounter(kExprTimerFireCountName)),
      expiredSpecs(introspect::GetOrCreateTelemetrySummary(kExpiredAcsSpecSummaryName)),
      rsrcUnregsDueToExpr(introspect::GetOrCreateTelemetrySummary(kRsrcUnregsDueToExprSummaryName)),
      unsupportedFcrCombination(
          introspect::GetOrCreateTelemetryCounter(kUnsupportedFcrCombinationCountName)),
      invalidDbsAcqSpec(introspect::GetOrCreateTelemetryCounter(kInvalidDbsAcqSpecCountName)) {}

}  // namespace peldor::acqspecmgr
