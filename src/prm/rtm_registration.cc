// Registration: new ids enter as "in progress", one inventory read decides each one's outcome,
// and the outcomes are applied in one pass under the lock.
#include <memory>
#include <utility>

#include "base/sync/rw_lock.h"
#include "prm/logger.h"
#include "prm/rtm_helper.h"
#include "prm/run_on_exit.h"

namespace peldor::prm {

void rtmHelper::registerRsrcs(const RsrcIdRefs& ids) {
  auto fresh =
      std::make_shared<const std::vector<pcommon::RsrcId>>(filterNewResourcesAndUpdateRsrcMap(ids));
  auto task =
      util::recoverable::Func([this, fresh] { doInventoryFetch(*fresh); }, config_.actionOnPanic);
  if (config_.registrations->TrySubmit(std::move(task))) return;
  postponeRegistration(*fresh);
}

std::vector<pcommon::RsrcId> rtmHelper::filterNewResourcesAndUpdateRsrcMap(const RsrcIdRefs& ids) {
  std::vector<pcommon::RsrcId> fresh;
  base::WriteGuard lock(resourceView_.rwMux);
  for (const pcommon::RsrcId* id : ids) {
    if (resourceView_.rMap.try_emplace(*id).second) fresh.push_back(*id);
  }
  return fresh;
}

void rtmHelper::doInventoryFetch(const std::vector<pcommon::RsrcId>& ids) {
  const resourceMap outcomes = fetch(ids);
  ResourceEventList events;
  deferredLog log;
  handleDeltaFromInventoryFetch(outcomes, events, log);
  log.write();
  sendResourceEvents(std::move(events));
}

resourceMap rtmHelper::fetch(const std::vector<pcommon::RsrcId>& ids) {
  if (ids.empty()) return {};
  auto [ctx, cancel] = base::WithTimeout(ctx_, config_.inventoryFetchTimeout, *config_.clock);
  runOnExit release(cancel);
  return config_.fetchRsrcInfoFromInv(ctx, *config_.sltInventory, ids, tele_);
}

void rtmHelper::handleDeltaFromInventoryFetch(const resourceMap& outcomes,
                                              ResourceEventList& events, deferredLog& log) {
  base::WriteGuard lock(resourceView_.rwMux);
  for (const auto& [id, outcome] : outcomes) {
    if (ctx_.IsDone()) return;
    switch (outcome.resourceState) {
      case rsrcRegSuccess:
        // An id unregistered and registered again while this read ran may have been settled
        // by the later registration's read; this answer then only updates it.
        resourceView_.applySuccess(id, outcome, config_.needsBridgeID, &events);
        break;
      case rsrcInvalid:
        log.add(plogger::Level::Info, "Invalid resource", plogger::String("rIDValue", id.IdValue));
        deleteRsrcRegInProgState(id, log);
        break;
      case rsrcRegTimedOut: {
        auto held = resourceView_.rMap.find(id);
        // A registered entry (settled by a later registration's read) keeps what it has.
        if (held != resourceView_.rMap.end() && held->second.resourceState != rsrcRegSuccess) {
          held->second = bareInfo(rsrcRegTimedOut);
        }
        break;
      }
      case rsrcRegInProg:
        break;
    }
  }
}

void rtmHelper::deleteRsrcRegInProgState(const pcommon::RsrcId& id, deferredLog& log) {
  auto held = resourceView_.rMap.find(id);
  if (held == resourceView_.rMap.end()) {
    log.add(plogger::Level::Error, "Resource has been unregistered",
            plogger::String("rIDValue", id.IdValue));
  } else if (held->second.resourceState == rsrcRegInProg) {
    resourceView_.rMap.erase(held);
  } else {
    log.add(plogger::Level::Error, "Resource registration is completed",
            plogger::String("rIDValue", id.IdValue));
  }
}

// The executor's queue was full (or it has stopped): rather than leave the ids in progress for
// good, they wait as timed out for the next periodic refresh.
void rtmHelper::postponeRegistration(const std::vector<pcommon::RsrcId>& ids) {
  Loggers().Logger().Warn("Registration postponed to the periodic refresh",
                          plogger::String("rType", config_.rType.str()),
                          plogger::Int("count", static_cast<int64_t>(ids.size())));
  {
    base::WriteGuard lock(resourceView_.rwMux);
    for (const pcommon::RsrcId& id : ids) {
      auto held = resourceView_.rMap.find(id);
      if (held != resourceView_.rMap.end() && held->second.resourceState == rsrcRegInProg) {
        held->second.resourceState = rsrcRegTimedOut;
      }
    }
  }
  sendResourceEvents({});
}

}  // namespace peldor::prm
