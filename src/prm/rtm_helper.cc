/*
 * Runs the manager of one resource type: it starts the tracker and two background tasks, answers
 * lookups from the resource view and offers event lists to the resource manager. Lookups hold the
 * view's read lock and copy their answers out before releasing it; unregistration holds the write
 * lock. Messages about single ids and channel sends wait until the lock is released, so neither
 * prolongs the time others are kept out.
 */
#include "prm/rtm_helper.h"

#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/rw_lock.h"
#include "prm/logger.h"
#include "prm/run_on_exit.h"

namespace peldor::prm {

rtmHelper::rtmHelper(const base::Context& ctx, rtmHelperConfig config)
    : ctx_(ctx),
      config_(std::move(config)),
      tele_(newRsrcTypeMgrTelemetry(config_.rType.str())),
      eventsVsRefresh_(util::NewConditionalMutexWait(util::NoopCriticalFunc)) {}

std::unique_ptr<rtmHelper> rtmHelper::startRtmHelper(const base::Context& ctx,
                                                     rtmHelperConfig config) {
  // The tracker is started while config is still intact, as the next statement moves it away. That
  // is also why the panic text below reads the type from rtm.
  auto tracker = config.startTracker(ctx, config.sltInventory, config.actionOnPanic);
  std::unique_ptr<rtmHelper> rtm(new rtmHelper(ctx, std::move(config)));
  if (tracker == nullptr) {
    throw base::Panic("No tracker event channel for rType: " + rtm->config_.rType.str());
  }
  // The tracker is fully set up before the first task starts, so that task can use the channel
  // without a lock.
  rtm->trackerChannel_ = tracker->ClaimEventsChannel();
  tracker->SetFilter(true);
  rtm->rsrcTracker_ = std::move(tracker);

  base::WaitGroup& wg = *rtm->config_.wgRTMs;
  // Counted before the thread exists. If the thread counted itself, a waiter could find the group
  // at zero and go on too early.
  wg.Add(1);
  // The task uses a plain pointer to the object, which is valid because the destructor joins the
  // task. The wait group belongs to the caller and has to outlive both tasks.
  rtm->trackerTask_ = std::jthread([self = rtm.get(), &wg] {
    runOnExit done([&wg] { wg.Done(); });
    self->processGetTrackerEvents();
  });
  wg.Add(1);
  rtm->refreshTask_ = std::jthread([self = rtm.get(), &wg] {
    runOnExit done([&wg] { wg.Done(); });
    self->processPeriodicRefresh();
  });
  return rtm;
}

// Joining here keeps the members alive until both tasks have returned. It does not tell them to
// stop, so they must end by other means or this blocks. After a panic in startRtmHelper neither
// thread was started, hence the joinable checks.
rtmHelper::~rtmHelper() {
  if (trackerTask_.joinable()) trackerTask_.join();
  if (refreshTask_.joinable()) refreshTask_.join();
}

void rtmHelper::fromBridgeID(const RsrcIdRefs& bridgeIds, RidToRidMap& out) {
  if (!config_.needsBridgeID) {
    Loggers().Logger().Error("BridgeID to ResourceID conversion is not needed",
                             plogger::String("rType", config_.rType.str()));
    return;
  }
  // Pointers to the caller's ids, not into the view, so they can still be read after the lock is
  // released.
  std::vector<const pcommon::RsrcId*> unknown;
  {
    base::ReadGuard lock(resourceView_.rwMux);
    for (const pcommon::RsrcId* bridgeId : bridgeIds) {
      auto found = resourceView_.bMap.find(*bridgeId);
      if (found == resourceView_.bMap.end()) {
        unknown.push_back(bridgeId);
      } else {
        // The value points at a key in rMap, so it is copied while the lock still keeps that entry
        // from being removed.
        out.emplace(*bridgeId, *found->second);
      }
    }
  }
  for (const pcommon::RsrcId* bridgeId : unknown) {
    Loggers().Logger().Debug("Resource ID not found",
                             plogger::String("BridgeIDValue", bridgeId->IdValue));
  }
}

void rtmHelper::toBridgeID(const RsrcIdRefs& ids, RidToRidMap& out) {
  if (!config_.needsBridgeID) {
    Loggers().Logger().Error("ResourceID to Bridge ID conversion is not needed",
                             plogger::String("rType", config_.rType.str()));
    return;
  }
  deferredLog log;
  {
    base::ReadGuard lock(resourceView_.rwMux);
    for (const pcommon::RsrcId* id : ids) {
      auto info = resourceView_.rMap.find(*id);
      if (info == resourceView_.rMap.end()) {
        log.add(plogger::Level::Debug, "Bridge ID not found",
                plogger::String("rIDValue", id->IdValue));
      } else if (info->second.resourceState != rsrcRegSuccess) {
        log.add(plogger::Level::Debug, "Resource is not successfully registered",
                plogger::String("rIDValue", id->IdValue));
      } else if (info->second.bridgeID) {
        // A registered resource without a bridge id is left out silently, unlike the two cases
        // above.
        out.emplace(*id, *info->second.bridgeID);
      }
    }
  }
  log.write();
}

std::vector<pcommon::RsrcId> rtmHelper::getProvidersForResource(const pcommon::RsrcId& id) {
  base::ReadGuard lock(resourceView_.rwMux);
  auto info = resourceView_.rMap.find(id);
  if (info == resourceView_.rMap.end()) return {};
  // The copy is made before the lock is released. An empty answer may mean an unknown id or a held
  // one without providers.
  return {info->second.providerSet.begin(), info->second.providerSet.end()};
}

void rtmHelper::getRelevantFCRsForProvider(const pcommon::RsrcId& provider,
                                           pcommon::RsrcIdSet& out) {
  base::ReadGuard lock(resourceView_.rwMux);
  auto set = resourceView_.pMap.find(provider);
  // Adds to whatever out already contains, so one set can gather the answers of several managers.
  if (set != resourceView_.pMap.end()) out.insert(set->second.begin(), set->second.end());
}

void rtmHelper::rsrcsPresent(const RsrcIdRefs& ids, std::vector<pcommon::RsrcId>& out) {
  deferredLog log;
  {
    base::ReadGuard lock(resourceView_.rwMux);
    for (const pcommon::RsrcId* id : ids) {
      // Any held entry counts, including one that is in progress or timed out.
      if (resourceView_.rMap.contains(*id)) {
        out.push_back(*id);
      } else {
        log.add(plogger::Level::Debug, "Resource is not registered",
                plogger::String("rIDValue", id->IdValue));
      }
    }
  }
  log.write();
}

void rtmHelper::unregisterRsrcs(const RsrcIdRefs& ids) {
  ResourceEventList events;
  deferredLog log;
  {
    // One write lock covers all the ids, so a reader sees the call's removals together or not at
    // all. An id given twice is removed the first time and logged as missing the second.
    base::WriteGuard lock(resourceView_.rwMux);
    for (const pcommon::RsrcId* id : ids) {
      if (resourceView_.rMap.contains(*id)) {
        resourceView_.deleteResourceInfo(*id, &events);
      } else {
        log.add(plogger::Level::Debug, "Resource does not exists",
                plogger::String("rIDvalue", id->IdValue));
      }
    }
  }
  log.write();
  // Sent even when nothing was removed, because an empty list is still this manager's answer to
  // the call.
  sendResourceEvents(std::move(events));
}

void rtmHelper::sendResourceEvents(ResourceEventList events) {
  // Once the context has ended the consumer is going and the channel may be closed.
  if (ctx_.IsDone()) return;
  // Taken before the move below, after which the list's size can no longer be relied on.
  const auto length = static_cast<double>(events.size());
  if (config_.rmChannel.TrySend(std::move(events))) {
    tele_.resourceEventsSentCount->Update(length);
    return;
  }
  // Checked again because the context may have ended during the attempt. A failed send is then
  // part of shutting down and is not counted as a drop.
  if (ctx_.IsDone()) return;
  Loggers().Logger().Error("Dropped ResourceEvents as the ResourceManager channel is full",
                           plogger::String("rType", config_.rType.str()));
  // Events and lists are counted apart: losing a list of three events adds 3 here and 1 below, and
  // losing an empty list adds 0 and 1.
  tele_.resourceEventsDroppedCount->Inc(length);
  tele_.resourceEventsListDroppedCount->Inc(1);
}

}  // namespace peldor::prm
