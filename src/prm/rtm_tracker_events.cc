// Tracker events: each list from the type's tracker, converted, changes the mappings of the
// registered resources it names; a list never waits for a refresh.
#include <utility>

#include "base/sync/rw_lock.h"
#include "prm/logger.h"
#include "prm/rtm_helper.h"
#include "prm/run_on_exit.h"

namespace peldor::prm {

void rtmHelper::processGetTrackerEvents() {
  auto handle = util::recoverable::Func1<const slthelper::trackerEventBatch&>(
      [this](const slthelper::trackerEventBatch& batch) {
        auto [entered, release] = eventsVsRefresh_->EnterIfAvailable();
        runOnExit leave(release);
        if (!entered) {
          Loggers().Logger().Warn("Dropped ResourceEvents as lock is unavailable",
                                  plogger::String("rType", config_.rType.str()));
          return;
        }
        handleTrackerEvents(batch);
      },
      config_.actionOnPanic);
  for (;;) {
    base::RecvResult<slthelper::trackerEventBatch> got = trackerChannel_.Recv(ctx_);
    if (got.status == base::RecvStatus::kCanceled) break;
    if (got.status == base::RecvStatus::kClosed) {
      Loggers().Logger().Info("TrackerEvent channel closed",
                              plogger::String("rType", config_.rType.str()));
      break;
    }
    tele_.trackerEventsCount->Update(static_cast<double>(got.item->size()));
    handle(*got.item);
  }
  // The tracker's last pass cleans up on the management server; letting go of it here is what
  // lets the owner know that has happened once this task has ended.
  rsrcTracker_.reset();
}

void rtmHelper::handleTrackerEvents(const slthelper::trackerEventBatch& batch) {
  ResourceEventList converted;
  for (const pcommon::TrackerEvent& event : batch) {
    if (ctx_.IsDone()) return;
    auto [events, err] = config_.convertTEventToREvent(event);
    if (err) {
      Loggers().Logger().Error(err.Text());
      tele_.eventConversionFailureCount->Inc(1);
      continue;
    }
    converted.insert(converted.end(), events.begin(), events.end());
  }
  sendResourceEvents(handleResourceEvents(converted));
}

ResourceEventList rtmHelper::handleResourceEvents(const ResourceEventList& converted) {
  ResourceEventList kept;
  base::WriteGuard lock(resourceView_.rwMux);
  for (const ResourceEvent& event : converted) {
    if (ctx_.IsDone()) break;
    auto held = resourceView_.rMap.find(event.Resource);
    if (held == resourceView_.rMap.end() || held->second.resourceState != rsrcRegSuccess) continue;
    kept.push_back(event);
    if (event.REventType == ResourceAvailable) {
      resourceView_.addResourceToProviderMapping(event.Resource, event.Provider, nullptr);
    } else if (event.REventType == ResourceUnavailable) {
      resourceView_.deleteResourceToProviderMapping(event.Resource, event.Provider, nullptr);
    }
  }
  return kept;
}

}  // namespace peldor::prm
