/*
 * Keeps expirations in epoch seconds and turns them into a timer delay only at the last step,
 * after capping the default expiration or ruling out a delay no timer can hold.
 */
#include "acqspecmgr/expiration.h"

#include <chrono>

#include "acqspecmgr/acqspecmgr.h"

namespace peldor::acqspecmgr {
namespace {

// The longest delay a timer can be set for, in whole seconds.
constexpr int64_t kLongestDelaySecs =
    std::chrono::duration_cast<std::chrono::seconds>(base::Duration::max()).count();

}  // namespace

int64_t defaultAcqSpecExpiration(const base::Clock& clock, introspect::Counter& capped) {
  const int64_t expiration = base::UnixSeconds(clock.Now()) + defaultExprDuration;
  if (expiration <= maxExprTimeSec) return expiration;
  capped.Inc(1);
  return maxExprTimeSec;
}

expirationState::expirationState(base::Clock& clock, int64_t startSecs)
    : lastExprActionSecs(startSecs),
      exprTimer(base::Duration::max(), clock),
      retryTimer(base::Duration::max(), clock) {
  exprTimer.Stop();
  retryTimer.Stop();
}

void expirationState::resetTimer(int64_t nowSecs) {
  const int64_t delaySecs = exprSecs - nowSecs;
  // Tested before the conversion below, since std::chrono::seconds(delaySecs) would overflow
  // base::Duration for such a delay.
  if (delaySecs > kLongestDelaySecs) {
    exprTimer.Stop();
    return;
  }
  // With exprSecs 100 and nowSecs 130 the delay is -30, so the timer is set to zero.
  exprTimer.Reset(delaySecs <= 0 ? base::Duration::zero() : std::chrono::seconds(delaySecs));
}

}  // namespace peldor::acqspecmgr
