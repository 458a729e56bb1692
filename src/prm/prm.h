// The resource manager and registrar: which virtual machines ("VM") and distributed switches
// ("DVS") acquisition specs have registered, which hosts serve each of them now, and the bridge
// id under which those hosts report each one. One type manager per type keeps its resources
// current from an inventory read at registration, the type's tracker events and a periodic
// inventory refresh, and announces every change of a resource's providers as resource events.
//
// The acquisition-spec manager registers and unregisters through ResourceRegistrar; the query
// controller and curator read through ResourceManager, which is also the host provider's
// bridge-id converter.
//
// Threads: every operation of both interfaces is safe from any thread and never waits for the
// inventory; conversions and look-ups take only read locks. The component runs until its context
// ends; its tasks are its own and are joined before it goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "pcommon/rsrc_id.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/slthelper.h"
#include "statsprovider/bridge_id_converter.h"
#include "util/recoverable/recoverable.h"

namespace peldor::prm {

enum ResourceEventType : int {
  // The resource is now mapped to the provider.
  ResourceAvailable = 0,
  // Known to consumers; never sent.
  ResourceTempUnavailable = 1,
  // The resource's mapping to the provider was removed.
  ResourceUnavailable = 2,
};

struct ResourceEvent {
  ResourceEventType REventType = ResourceAvailable;
  // The registered resource.
  pcommon::RsrcId Resource;
  // The provider whose mapping changed.
  pcommon::RsrcId Provider;

  friend bool operator==(const ResourceEvent&, const ResourceEvent&) = default;
};

// The events of one unit of work of a type manager (one registration, one unregistration call,
// one list of tracker events, one refresh); it may be empty.
using ResourceEventList = std::vector<ResourceEvent>;

using RidToRidMap = statsprovider::RidToRidMap;

class ResourceRegistrar {
 public:
  virtual ~ResourceRegistrar() = default;
  // Starts the registration of the ids not held yet and returns at once; the providers found
  // arrive later as ResourceAvailable events. Every type manager offers one list per call, an
  // empty one when the call had no ids of its type.
  virtual void RegisterRsrcs(const std::vector<pcommon::RsrcId>& ids) = 0;
  // Forgets the held ids, in any registration state; their ResourceUnavailable events (one per
  // provider) have been offered when the call returns.
  virtual void UnregisterRsrcs(const std::vector<pcommon::RsrcId>& ids) = 0;
};

class ResourceManager : public statsprovider::BridgeIDConverter {
 public:
  // The receive side of the event channel (1000 lists). Every call answers the same channel,
  // which is closed once the component has been cancelled and its tasks have ended.
  virtual base::Chan<ResourceEventList> ClaimEventsChannel() = 0;
  // The providers the resource is mapped to now, in no particular order.
  virtual std::vector<pcommon::RsrcId> GetProvidersForResource(const pcommon::RsrcId& id) = 0;
  // A new set of every held resource mapped to the provider now; the caller owns it.
  virtual pcommon::RsrcIdSet GetRelevantFCRsForProvider(const pcommon::RsrcId& provider) = 0;
  // The ids of the list held in any registration state, grouped by type, in input order within
  // a type.
  virtual std::vector<pcommon::RsrcId> RsrcsPresent(const std::vector<pcommon::RsrcId>& ids) = 0;
  // Each id of the list registered successfully, mapped to its bridge id; the others are absent.
  virtual RidToRidMap ToBridgeID(const std::vector<pcommon::RsrcId>& ids) = 0;
};

// Starts a type's entity tracker; slthelper's start functions have this form.
using StartTrackerFunc = std::function<std::shared_ptr<slthelper::EntityTracker>(
    const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
    util::recoverable::ActionOnPanic action)>;

inline constexpr base::Duration vmInventoryFetchTimeout = std::chrono::seconds(60);
inline constexpr base::Duration dvsInventoryFetchTimeout = std::chrono::seconds(60);
inline constexpr base::Duration vmPeriodicRefreshInterval = std::chrono::seconds(600);
inline constexpr base::Duration dvsPeriodicRefreshInterval = std::chrono::seconds(600);

// What the component works with beyond its arguments; the defaults are the service's own.
struct Config {
  base::Duration VmInventoryFetchTimeout = vmInventoryFetchTimeout;
  base::Duration DvsInventoryFetchTimeout = dvsInventoryFetchTimeout;
  base::Duration VmPeriodicRefreshInterval = vmPeriodicRefreshInterval;
  base::Duration DvsPeriodicRefreshInterval = dvsPeriodicRefreshInterval;
  // Times the refreshes and bounds the inventory reads; must outlive the component.
  base::Clock* Clock = &base::SystemClock();
  StartTrackerFunc StartVmTracker = slthelper::StartVmTracker;
  StartTrackerFunc StartDvsTracker = slthelper::StartDvsTracker;
  // The registration reads in flight at once, and those waiting for a worker; a registration
  // that finds no room waits for the next periodic refresh.
  std::size_t RegistrationWorkers = 4;
  std::size_t RegistrationQueue = 10000;
};

struct Handles {
  std::shared_ptr<ResourceRegistrar> registrar;
  std::shared_ptr<ResourceManager> manager;
  // Closed once the component's tasks have ended after its context, and the type managers have
  // let go of their trackers (whose last passes clean up on the management server).
  base::DoneSignal stopped;
};

// Both interfaces over one resource manager, running until `ctx` ends. A missing inventory or
// action throws base::Panic "Error: Arguments cannot be nil, interface implementations cannot be
// nil"; so do a missing clock or tracker start function in `config`.
Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action);
Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action, Config config);

}  // namespace peldor::prm
