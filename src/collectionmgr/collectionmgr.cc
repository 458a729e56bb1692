/*
 * Starts the collection manager for the configured environment and keeps all it started in a State
 * behind the returned Handle. Start checks its configuration first and then takes one of three
 * ways out: the peer collector, an empty State, or a routing table with a listener thread. The
 * tasks hang off one context derived from the caller's, so cancelling that context ends them
 * together.
 */
#include "collectionmgr/collectionmgr.h"

#include <thread>
#include <tuple>
#include <utility>

#include "collectionmgr/listener.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/peer_collector.h"
#include "collectionmgr/routing_table.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {

// Members are destroyed bottom up: the listener is joined first, then the type collectors wait
// for their collectors' tasks.
struct Handle::State {
  explicit State(const base::Context& parent) { std::tie(ctx, cancel) = base::WithCancel(parent); }
  // The cancel must come before the join: the listener waits for the end of its context, so
  // joining first would block.
  ~State() {
    cancel();
    if (listener.joinable()) listener.join();
  }

  base::Context ctx;
  base::CancelFunc cancel;
  routingTable rsrcTypeToCollectorTypeInst;
  std::shared_ptr<collectorInterface> peerCollector;
  std::jthread listener;
};

// Defaulted here because unique_ptr needs the complete State to destroy it.
Handle::Handle() = default;
Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
// Assigning over a running Handle destroys its old State, which cancels and joins first.
Handle& Handle::operator=(Handle&&) noexcept = default;

Handle Start(const Config& c) {
  const auto& logger = Loggers().Logger();
  const bool appliance = pcommon::IsEnvSLTSA(c.RuntimeEnv);
  if (!c.AcqSpecManager || !c.ProviderPool || !c.Inventory || (appliance && !c.StreamDataHandler) ||
      (pcommon::IsEnvOAP(c.RuntimeEnv) && !c.OapDataDispatcher)) {
    logger.Panic(util::recoverable::NilArgumentsError().Text());
  }
  Handle handle;
  // On the heap, so the listener's reference to the routing table stays valid when the Handle is
  // moved.
  handle.state_ = std::make_unique<Handle::State>(c.Ctx);
  Handle::State& state = *handle.state_;
  if (pcommon::IsEnvOAP(c.RuntimeEnv) && pcommon::IsOapApplianceOnPrem(c.OapProviderID)) {
    auto [peer, err] = initPeerCollector(c, state.ctx);
    if (err) logger.Panic("Error in starting peldor collector", plogger::Err(err));
    state.peerCollector = std::move(peer);
    return handle;
  }
  if (!appliance) return handle;

  acqspecmgr::EventListener events = c.AcqSpecManager->CreateEventChannel(acqSpecMgrChanCapacity);
  state.rsrcTypeToCollectorTypeInst = newRoutingTable(c, state.ctx);
  state.listener = std::jthread(util::recoverable::Func(
      [&routes = state.rsrcTypeToCollectorTypeInst, ctx = state.ctx, events = std::move(events),
       action = c.ActionOnPanic] {
        listenForAcqSpecEvent(ctx, routes, events.Events, events.Snapshot, action);
      },
      c.ActionOnPanic));
  return handle;
}

}  // namespace peldor::collectionmgr
