// The advice loop: each time the advice timer fires, one advice cycle of the query-predicate
// handler, then its advice applied. The cycle may wait up to the handler's fetch time-out for the
// inventory and runs without the manager's lock, so changes of specs go on meanwhile; the next
// cycle is due an interval after this one ended.
#include <functional>
#include <utility>

#include "acqspecmgr/manager.h"
#include "base/sync/select.h"

namespace peldor::acqspecmgr {

void acqSpecMgr::processGetAdvice(const std::function<void(bool*)>& cycle) {
  base::Select wait;
  wait.Recv(adviceTimer.C());
  while (true) {
    // When the timer and the end come together, the end wins: no cycle after it.
    if (wait.Wait(tasksCtx).Ended() || tasksCtx.IsDone()) break;
    bool applied = false;
    cycle(&applied);
    if (!applied) {
      // A cycle abandoned after a recovered panic did not set the timer again.
      base::WriteGuard lock(muxAcqSpecs);
      adviceTimer.Reset(getAdviceIntervalDuration);
    }
  }
  adviceTimer.Stop();
}

void acqSpecMgr::handleAdviceAndResetTimer(const qphandler::AdviceToRsrcsMap& advice) {
  base::WriteGuard lock(muxAcqSpecs);
  _handleAdvice(advice);
  adviceTimer.Reset(getAdviceIntervalDuration);
}

}  // namespace peldor::acqspecmgr
