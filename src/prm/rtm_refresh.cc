// The periodic refresh: every settled resource is read from the inventory again and the
// differences are applied, catching what the tracker missed or what was dropped.
#include <chrono>
#include <utility>

#include "base/sync/rw_lock.h"
#include "base/sync/timer.h"
#include "prm/rtm_helper.h"
#include "prm/run_on_exit.h"

namespace peldor::prm {

void rtmHelper::processPeriodicRefresh() {
  auto refresh = util::recoverable::Func([this] { periodicRefresh(); }, config_.actionOnPanic);
  // Each refresh starts one interval after the previous one ended.
  while (base::Sleep(ctx_, config_.periodicRefreshInterval, *config_.clock)) refresh();
}

void rtmHelper::periodicRefresh() {
  auto [release, waited] = eventsVsRefresh_->WaitUntilAvailable();
  runOnExit leave(release);
  tele_.periodicRefreshWaitTimeSummary->Update(
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count()));
  tele_.periodicRefreshCount->Inc(1);
  const resourceMap outcomes = fetch(getResourcesForPeriodicRefresh());
  ResourceEventList events;
  handleDeltaFromPeriodicRefresh(outcomes, events);
  sendResourceEvents(std::move(events));
}

std::vector<pcommon::RsrcId> rtmHelper::getResourcesForPeriodicRefresh() {
  std::vector<pcommon::RsrcId> settled;
  base::ReadGuard lock(resourceView_.rwMux);
  for (const auto& [id, info] : resourceView_.rMap) {
    if (info.resourceState != rsrcRegInProg) settled.push_back(id);
  }
  return settled;
}

void rtmHelper::handleDeltaFromPeriodicRefresh(const resourceMap& outcomes,
                                               ResourceEventList& events) {
  base::WriteGuard lock(resourceView_.rwMux);
  for (const auto& [id, outcome] : outcomes) {
    if (ctx_.IsDone()) return;
    auto held = resourceView_.rMap.find(id);
    // An id unregistered during the read is gone; one registered again since then is in
    // progress, and its own read decides it.
    if (held == resourceView_.rMap.end() || held->second.resourceState == rsrcRegInProg) continue;
    switch (outcome.resourceState) {
      case rsrcRegSuccess:
        resourceView_.applySuccess(id, outcome, config_.needsBridgeID, &events);
        break;
      case rsrcInvalid:
        resourceView_.deleteResourceInfo(id, &events);
        break;
      case rsrcRegTimedOut:
      case rsrcRegInProg:
        break;
    }
  }
}

}  // namespace peldor::prm
