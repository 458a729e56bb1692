// A resource-type manager: the resources of one type (virtual machines or switches) that have
// been registered, their registration state, the providers that serve each and each one's bridge
// id. It learns from an inventory read at registration, from its tracker's events and from an
// inventory refresh of every settled resource each period; every change of a mapping becomes a
// ResourceEvent, and the events of one unit of work go to the event channel as one list.
//
// Threads: the operations are safe from any thread. One reader-writer lock guards the data:
// conversions and look-ups read, everything that changes the data writes; inventory reads run
// outside it. A gate keeps tracker lists and refreshes apart: a refresh waits for it, a tracker
// list arriving while a refresh holds it is dropped. The gate is taken before the lock, and lists
// are offered after the lock has been let go. The manager's two tasks (tracker events, refresh)
// are its own and are joined before it goes; registration reads run on an executor its owner
// keeps, which must be shut down before the manager goes.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/executor.h"
#include "base/sync/wait_group.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/tracker_event.h"
#include "prm/deferred_log.h"
#include "prm/prm.h"
#include "prm/resource_view.h"
#include "prm/rtm_telemetry.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/slthelper.h"
#include "util/conditional_mutex_wait.h"
#include "util/recoverable/recoverable.h"

namespace peldor::prm {

// Ids handed to a type manager: pointers into the caller's list, which outlives the call.
using RsrcIdRefs = std::vector<const pcommon::RsrcId*>;

// What the resource manager asks of the manager of one type.
class resourceTypeManager {
 public:
  virtual ~resourceTypeManager() = default;
  // Adds each bridge id of a registered resource, mapped to the resource, to `out`.
  virtual void fromBridgeID(const RsrcIdRefs& bridgeIds, RidToRidMap& out) = 0;
  virtual std::vector<pcommon::RsrcId> getProvidersForResource(const pcommon::RsrcId& id) = 0;
  // Adds the resources mapped to the provider to `out`.
  virtual void getRelevantFCRsForProvider(const pcommon::RsrcId& provider,
                                          pcommon::RsrcIdSet& out) = 0;
  virtual bool isSchemeConversionNeeded() = 0;
  virtual void registerRsrcs(const RsrcIdRefs& ids) = 0;
  // Appends the held ids of the list to `out`.
  virtual void rsrcsPresent(const RsrcIdRefs& ids, std::vector<pcommon::RsrcId>& out) = 0;
  // Adds each registered id of the list, mapped to its bridge id, to `out`.
  virtual void toBridgeID(const RsrcIdRefs& ids, RidToRidMap& out) = 0;
  virtual void unregisterRsrcs(const RsrcIdRefs& ids) = 0;
};

// One tracker event as resource events, or the reason it cannot be converted.
using convertTEventToREventFunc =
    std::function<base::Result<ResourceEventList>(const pcommon::TrackerEvent& event)>;
// The outcome for each id of the (non-empty) list, success with bridge id and providers, invalid
// or timed out, from one inventory read bounded by `ctx`.
using fetchRsrcInfoFromInvFunc = std::function<resourceMap(
    const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
    const std::vector<pcommon::RsrcId>& ids, const rsrcTypeMgrTelemetry& tele)>;

struct rtmHelperConfig {
  // Counts the manager's two tasks; must outlive the manager.
  base::WaitGroup* wgRTMs = nullptr;
  std::shared_ptr<slthelper::SLTInventoryHelper> sltInventory;
  pcommon::RsrcType rType;
  bool needsBridgeID = true;
  StartTrackerFunc startTracker;
  // The send side of the resource manager's event channel.
  base::Chan<ResourceEventList> rmChannel;
  convertTEventToREventFunc convertTEventToREvent;
  fetchRsrcInfoFromInvFunc fetchRsrcInfoFromInv;
  base::Duration inventoryFetchTimeout{};
  base::Duration periodicRefreshInterval{};
  util::recoverable::ActionOnPanic actionOnPanic;
  // Must outlive the manager.
  base::Clock* clock = nullptr;
  // Runs the registration reads; must outlive the manager.
  base::Executor* registrations = nullptr;
};

class rtmHelper final : public resourceTypeManager {
 public:
  // Starts the type's tracker with `ctx`, claims its channel, lets its events flow and starts the
  // two tasks, which end with `ctx`. Throws base::Panic when the tracker has no channel.
  static std::unique_ptr<rtmHelper> startRtmHelper(const base::Context& ctx,
                                                   rtmHelperConfig config);
  // Joins the two tasks: the owner ends their context first.
  ~rtmHelper() override;
  rtmHelper(const rtmHelper&) = delete;
  rtmHelper& operator=(const rtmHelper&) = delete;

  void fromBridgeID(const RsrcIdRefs& bridgeIds, RidToRidMap& out) override;
  std::vector<pcommon::RsrcId> getProvidersForResource(const pcommon::RsrcId& id) override;
  void getRelevantFCRsForProvider(const pcommon::RsrcId& provider,
                                  pcommon::RsrcIdSet& out) override;
  bool isSchemeConversionNeeded() override { return config_.needsBridgeID; }
  void registerRsrcs(const RsrcIdRefs& ids) override;
  void rsrcsPresent(const RsrcIdRefs& ids, std::vector<pcommon::RsrcId>& out) override;
  void toBridgeID(const RsrcIdRefs& ids, RidToRidMap& out) override;
  void unregisterRsrcs(const RsrcIdRefs& ids) override;

 private:
  rtmHelper(const base::Context& ctx, rtmHelperConfig config);

  // Registration (rtm_registration.cc).
  std::vector<pcommon::RsrcId> filterNewResourcesAndUpdateRsrcMap(const RsrcIdRefs& ids);
  void doInventoryFetch(const std::vector<pcommon::RsrcId>& ids);
  void handleDeltaFromInventoryFetch(const resourceMap& outcomes, ResourceEventList& events,
                                     deferredLog& log);
  void deleteRsrcRegInProgState(const pcommon::RsrcId& id, deferredLog& log);
  void postponeRegistration(const std::vector<pcommon::RsrcId>& ids);
  // The outcomes of `ids` from one inventory read bounded by the fetch time-out; no read for an
  // empty list.
  resourceMap fetch(const std::vector<pcommon::RsrcId>& ids);

  // Tracker events (rtm_tracker_events.cc).
  void processGetTrackerEvents();
  void handleTrackerEvents(const slthelper::trackerEventBatch& batch);
  ResourceEventList handleResourceEvents(const ResourceEventList& converted);

  // Periodic refresh (rtm_refresh.cc).
  void processPeriodicRefresh();
  void periodicRefresh();
  std::vector<pcommon::RsrcId> getResourcesForPeriodicRefresh();
  void handleDeltaFromPeriodicRefresh(const resourceMap& outcomes, ResourceEventList& events);

  // Offers the list without waiting; dropped and counted when the channel is full, discarded
  // silently once the context has ended.
  void sendResourceEvents(ResourceEventList events);

  base::Context ctx_;
  rtmHelperConfig config_;
  rsrcTypeMgrTelemetry tele_;
  _resourceView resourceView_;
  std::shared_ptr<util::ConditionalMutexWait> eventsVsRefresh_;
  // Touched only by the tracker-event task once it runs; let go when that task ends.
  std::shared_ptr<slthelper::EntityTracker> rsrcTracker_;
  base::Chan<slthelper::trackerEventBatch> trackerChannel_;
  std::jthread trackerTask_;
  std::jthread refreshTask_;
};

}  // namespace peldor::prm
