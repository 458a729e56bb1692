/*
 * Looks up the controller's metrics by name and feeds the gauge of unavailable providers. Each
 * construction fetches the counters and summaries, then publishes its own set into a slot shared
 * by the whole process. The registered gauge function reads that slot whenever the gauge is
 * evaluated, so a later controller needs no new registration.
 */
#include "qcontroller/telemetry.h"

#include <mutex>

namespace peldor::qcontroller {
namespace {

// The registry keeps the first function registered under a name, so the one gauge function
// reads whichever set was published last, through this slot. It holds the set weakly: a
// controller that is gone reads as 0.
class gaugeSlot {
 public:
  // The function captures `this`, so the slot must live as long as the registry can call it.
  gaugeSlot() {
    introspect::GetOrCreateTelemetryGaugeFunc(kTempUnavailableGaugeName, [this] {
      std::shared_ptr<const _tempUnavailableSet> set;
      {
        // The mutex covers only the copy of the pointer. The shared pointer taken here keeps the
        // set alive while its size is read after the lock is released.
        std::lock_guard lock(mu_);
        set = set_.lock();
      }
      return set ? static_cast<double>(set->size()) : 0.0;
    });
  }
  // Replaces the set published before, even if that set's controller is still running.
  void publish(const std::shared_ptr<const _tempUnavailableSet>& set) {
    std::lock_guard lock(mu_);
    set_ = set;
  }

 private:
  std::mutex mu_;
  std::weak_ptr<const _tempUnavailableSet> set_;
};

void publishGauge(const std::shared_ptr<const _tempUnavailableSet>& set) {
  // Built on the first call and never deleted, because the registered function keeps pointing at
  // it. Initialisation of a function's static is thread-safe, so the gauge is registered once even
  // if two controllers start together.
  static gaugeSlot* const slot = new gaugeSlot();
  slot->publish(set);
}

}  // namespace

queryControllerTele::queryControllerTele(
    const std::shared_ptr<const _tempUnavailableSet>& unavailable)
    : stagedNew(introspect::GetOrCreateTelemetryCounter(kStagedNewCountName)),
      createSpecOk(introspect::GetOrCreateTelemetryCounter(kCreateSpecOkCountName)),
      providerRPCError(introspect::GetOrCreateTelemetryCounter(kProviderRPCErrorCountName)),
      fromAsm(introspect::GetOrCreateTelemetryCounter(kFromAsmCountName)),
      fromRm(introspect::GetOrCreateTelemetrySummary(kFromRmSummaryName)),
      brokenQueryID(introspect::GetOrCreateTelemetryCounter(kBrokenQueryIDCountName)),
      badProviderRsrcID(introspect::GetOrCreateTelemetryCounter(kBadProviderRsrcIDCountName)),
      unexpectedAsmEvent(introspect::GetOrCreateTelemetryCounter(kUnexpectedAsmEventCountName)),
      providerRPCRetryLite(introspect::GetOrCreateTelemetryCounter(kProviderRPCRetryLiteCountName)),
      summaryRWError(introspect::GetOrCreateTelemetryCounter(kSummaryRWErrorCountName)),
      queryPlanCompuAvoid(introspect::GetOrCreateTelemetryCounter(kQueryPlanCompuAvoidCountName)),
      potentialCreateRetry(introspect::GetOrCreateTelemetryCounter(kPotentialCreateRetryCountName)),
      computePlan(introspect::GetOrCreateTelemetrySummary(kComputePlanSummaryName)) {
  publishGauge(unavailable);
}

}  // namespace peldor::qcontroller
