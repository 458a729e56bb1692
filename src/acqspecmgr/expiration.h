// When specs expire: the default expiration of a spec given none, and the manager's expiry state.
#pragma once

#include <cstdint>

#include "acqspecmgr/validation.h"
#include "base/clock/clock.h"
#include "base/sync/timer.h"
#include "dbs/records/column_types.h"
#include "introspect/telemetry.h"

namespace peldor::acqspecmgr {

// Now plus defaultExprDuration seconds, in epoch seconds; a result above maxExprTimeSec is
// capped to it and counted in `capped`. Computed in epoch seconds because the latest expiration
// lies beyond what base::Time holds.
int64_t defaultAcqSpecExpiration(const base::Clock& clock, introspect::Counter& capped);

// The manager's expiry state; only touched under the manager's write lock.
struct expirationState {
  // Nothing pending, both timers stopped, the last pass at `startSecs`.
  expirationState(base::Clock& clock, int64_t startSecs);

  // Sets exprTimer for the epoch second exprSecs, `nowSecs` being now: at once when that second
  // has passed. The arithmetic stays in epoch seconds, since maxExprTimeSec lies beyond what
  // base::Time holds; a delay longer than base::Duration holds (maxExprTimeSec included) leaves
  // the timer stopped.
  void resetTimer(int64_t nowSecs);

  // The spec the expiry timer is set for; 0 when none.
  dbs::DbID id = 0;
  // The epoch second of the last expiry pass, at first the second the manager started. A spec
  // expiring at or before it has been acted on (or had expired before the start) and is done.
  int64_t lastExprActionSecs = 0;
  // The expiration the timer is set for; maxExprTimeSec when none is pending.
  int64_t exprSecs = maxExprTimeSec;
  // Fires when the spec `id` is due.
  base::Timer exprTimer;
  // Fires when a pass is due again after the store could not be read: what is pending is unknown
  // then, so exprTimer may point at nothing or too late.
  base::Timer retryTimer;
};

}  // namespace peldor::acqspecmgr
