// The controller's telemetry, created with each controller so every name is exported from the
// first start on. The gauge of temporarily unavailable providers reads the set of the controller
// started last (0 once it is gone).
#pragma once

#include <memory>
#include <string_view>

#include "introspect/telemetry.h"
#include "qcontroller/temp_unavailable_set.h"

namespace peldor::qcontroller {

inline constexpr std::string_view kTempUnavailableGaugeName = "qcontroller.temp-unavailable-gauge";
inline constexpr std::string_view kStagedNewCountName = "qcontroller.staged-new-count";
inline constexpr std::string_view kCreateSpecOkCountName = "qcontroller.create-spec-ok-cout";
inline constexpr std::string_view kProviderRPCErrorCountName =
    "qcontroller.provider-rpc-error-count";
inline constexpr std::string_view kFromAsmCountName = "qcontroller.from-asm-count";
inline constexpr std::string_view kFromRmSummaryName = "qcontroller.from-rm-summary";
inline constexpr std::string_view kBrokenQueryIDCountName = "qcontroller.broken-query-id-count";
inline constexpr std::string_view kBadProviderRsrcIDCountName =
    "qcontroller.bad-provider-rsrc-id-count";
inline constexpr std::string_view kUnexpectedAsmEventCountName =
    "qcontroller.unexpected-asm-event-count";
inline constexpr std::string_view kProviderRPCRetryLiteCountName =
    "qcontroller.provider-rpc-retry-lite-count";
inline constexpr std::string_view kSummaryRWErrorCountName = "qcontroller.summary-rw-error-count";
inline constexpr std::string_view kQueryPlanCompuAvoidCountName =
    "qcontroller.query-plan-compu-avoid-count";
inline constexpr std::string_view kPotentialCreateRetryCountName =
    "qcontroller.potential-create-retry-count";
inline constexpr std::string_view kComputePlanSummaryName = "qcontroller.compute-plan-summary";

struct queryControllerTele {
  // Creates (or finds) every metric and points the gauge at `unavailable`.
  explicit queryControllerTele(const std::shared_ptr<const _tempUnavailableSet>& unavailable);

  std::shared_ptr<introspect::Counter> stagedNew;
  std::shared_ptr<introspect::Counter> createSpecOk;
  std::shared_ptr<introspect::Counter> providerRPCError;
  std::shared_ptr<introspect::Counter> fromAsm;
  // Events per resource-event batch.
  std::shared_ptr<introspect::Summary> fromRm;
  std::shared_ptr<introspect::Counter> brokenQueryID;
  // Registered for the dashboards that expect it; nothing moves it.
  std::shared_ptr<introspect::Counter> badProviderRsrcID;
  std::shared_ptr<introspect::Counter> unexpectedAsmEvent;
  std::shared_ptr<introspect::Counter> providerRPCRetryLite;
  std::shared_ptr<introspect::Counter> summaryRWError;
  std::shared_ptr<introspect::Counter> queryPlanCompuAvoid;
  std::shared_ptr<introspect::Counter> potentialCreateRetry;
  // Nanoseconds of each successful plan computation.
  std::shared_ptr<introspect::Summary> computePlan;
};

}  // namespace peldor::qcontroller
