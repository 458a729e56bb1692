/*
 * Routes events to type collectors on the calling thread: the snapshot first, then whatever
 * arrives on the channel, both through the same lookup by resource type. The routing table is only
 * read here and keeps ownership of the collectors. The function returns only after the context has
 * ended and the collectors have been told to cancel.
 */
#include "collectionmgr/listener.h"

#include "collectionmgr/logger.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {
namespace {

// The type collector of the event's spec, or null when the spec has no first-class resource or
// its type is not routed (then `unroutedType` names the type).
collectorTypeInterface* routeOf(const routingTable& routes, const Event& event,
                                std::string* unroutedType) {
  // Both early returns leave `unroutedType` empty, which is how the caller tells an event without
  // a resource from one of an unknown type.
  if (event.AcqSpec == nullptr) return nullptr;
  std::optional<pcommon::RsrcId> fcr = event.AcqSpec->GetFCR();
  if (!fcr) return nullptr;
  auto route = routes.find(fcr->RsrcType.value);
  if (route != routes.end()) return route->second.get();
  *unroutedType = fcr->RsrcType.value;
  return nullptr;
}

void handleSnapshot(const routingTable& routes, const std::vector<Event>& snapshot,
                    const util::recoverable::ActionOnPanic& actionOnPanic) {
  Loggers().Logger().Info(
      "Will start handling the AcqSpecManager's snapshot of AcqSpecs for type collectors",
      plogger::Int("num", static_cast<int64_t>(snapshot.size())));
  // The wrapper goes around each event, not around the loop, so with a recovering action a panic
  // on one event leaves the later ones to be handled.
  auto handle = util::recoverable::Func1<const Event&>(
      [&routes](const Event& event) {
        std::string unrouted;
        if (auto* collector = routeOf(routes, event, &unrouted)) {
          collector->handleAcqSpecManagerEvent(event);
        }
      },
      actionOnPanic);
  for (const Event& event : snapshot) handle(event);
}

void issueCancelOnAllCollectors(const routingTable& routes) {
  Loggers().Logger().Info("Issuing cancel request to all type collectors.");
  for (const auto& [type, collector] : routes) collector->cancelAllCollectors();
}

}  // namespace

void listenForAcqSpecEvent(const base::Context& ctx, const routingTable& routes,
                           const std::optional<base::Chan<Event>>& events,
                           const std::vector<Event>& snapshot,
                           const util::recoverable::ActionOnPanic& actionOnPanic) {
  const auto& logger = Loggers().Logger();
  if (events) handleSnapshot(routes, snapshot, actionOnPanic);
  logger.Debug("Listening for acpSpec events from AcqSpec Manager...");
  // `events` does not change in the loop, so this test matters only for an absent channel, which
  // goes straight to the wait below.
  while (events) {
    base::RecvResult<Event> got = events->Recv(ctx);
    if (got.status == base::RecvStatus::kCanceled) break;
    if (got.status == base::RecvStatus::kClosed) {
      logger.Warn(
          "AcqSpec Event channel is closed. Still waiting for explicit cancel on the "
          "context.");
      break;
    }
    std::string unrouted;
    if (auto* collector = routeOf(routes, *got.item, &unrouted)) {
      collector->handleAcqSpecManagerEvent(*got.item);
    } else if (!unrouted.empty()) {
      logger.Debug("Unknown resource type. Ignoring the event.",
                   plogger::String("RsrcType", unrouted));
    }
  }
  // After a cancelled receive the context has already ended. After a closed or absent channel this
  // wait keeps the running collectors alive until it does.
  ctx.Wait();
  issueCancelOnAllCollectors(routes);
}

}  // namespace peldor::collectionmgr
