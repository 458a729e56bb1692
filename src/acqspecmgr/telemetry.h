// The manager's telemetry, created once at start so every name is exported from then on.
#pragma once

#include <memory>
#include <string_view>

#include "introspect/telemetry.h"

namespace peldor::acqspecmgr {

// These strings are what the metrics are exported under, so changing one renames the metric for
// whoever reads it. They share the acqspecmgr. prefix and end in -count for a counter or -summary
// for a summary, matching the field types below.
inline constexpr std::string_view kDefaultTimeExceedsMaxCountName =
    "acqspecmgr.default-time-exceeds-max-count";
inline constexpr std::string_view kAcqSpecExprZeroCountName = "acqspecmgr.acq-spec-expr-zero-count";
inline constexpr std::string_view kAcqSpecExprUpdateCountName =
    "acqspecmgr.acq-spec-expr-update-count";
inline constexpr std::string_view kExprTimerFireCountName = "acqspecmgr.expr-timer-fire-count";
inline constexpr std::string_view kExpiredAcsSpecSummaryName =
    "acqspecmgr.expired-acs-spec-summary";
inline constexpr std::string_view kRsrcUnregsDueToExprSummaryName =
    "acqspecmgr.rsrc-unregs-due-to-expr-summary";
inline constexpr std::string_view kUnsupportedFcrCombinationCountName =
    "acqspecmgr.unsupported-fcr-combination-count";

// The fields are shared pointers, so a copy of the struct moves the same metrics as the original.
struct acqSpecMgrTele {
  // Creates (or finds) every metric of the manager.
  acqSpecMgrTele();

  std::shared_ptr<introspect::Counter> defaultTimeExceedsMax;
  std::shared_ptr<introspect::Counter> exprZero;
  std::shared_ptr<introspect::Counter> exprUpdate;
  std::shared_ptr<introspect::Counter> exprTimerFire;
  std::shared_ptr<introspect::Summary> expiredSpecs;
  std::shared_ptr<introspect::Summary> rsrcUnregsDueToExpr;
  std::shared_ptr<introspect::Counter> unsupportedFcrCombination;
  // Its name constant lives in validation.h, next to the check whose failures it counts.
  std::shared_ptr<introspect::Counter> invalidDbsAcqSpec;
};

}  // namespace peldor::acqspecmgr
