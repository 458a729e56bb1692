/*
 * Builds the tracker that follows one kind of entity in the management server's event history.
 * Each start function logs, picks the helper of its kind and passes it on with the caller's
 * inventory, context and panic action. Virtual machines and switches first go through a check that
 * gives the fixed inventory a tracker which never delivers; hosts go straight to newTracker. That
 * function checks its arguments, takes the logged-in client out of the inventory and joins it with
 * the helper through a listener.
 */
#include "slthelper/trackers.h"

#include "slthelper/entity_tracker_helper.h"
#include "slthelper/events_listener.h"
#include "slthelper/fixed_inventory.h"
#include "slthelper/logger.h"
#include "slthelper/noop_tracker.h"
#include "slthelper/slt_inventory.h"
#include "slthelper/tracker.h"
#include "slthelper/tracker_telemetry.h"
#include "util/nil_value.h"

namespace peldor::slthelper {
namespace {

// The fixed inventory has no event history to follow: its tracker never delivers.
std::shared_ptr<EntityTracker> newTrackerUnlessFixed(const base::Context& ctx,
                                                     std::shared_ptr<SLTInventoryHelper> inventory,
                                                     std::shared_ptr<trackerHelper> helper,
                                                     util::recoverable::ActionOnPanic action) {
  // A null inventory also gives a null cast result, so it is not taken for a fixed one but falls
  // through to newTracker, which rejects it.
  if (dynamic_cast<const fixedInventory*>(inventory.get()) != nullptr) {
    return std::make_shared<noopTracker>();
  }
  return newTracker(ctx, std::move(inventory), std::move(helper), std::move(action));
}

}  // namespace

std::shared_ptr<EntityTracker> newTracker(const base::Context& ctx,
                                          std::shared_ptr<SLTInventoryHelper> inventory,
                                          std::shared_ptr<trackerHelper> helper,
                                          util::recoverable::ActionOnPanic actionOnPanic,
                                          trackerSettings settings) {
  // Must stay ahead of everything else, since the helper is dereferenced below to name the
  // telemetry.
  if (util::IsAnyNilValue(inventory, helper, actionOnPanic)) fatalBadParameters();
  // Only the management server keeps an event history; the start functions never pass another
  // inventory, so one here is a wiring fault.
  const auto* impl = dynamic_cast<const sltInventoryImpl*>(inventory.get());
  // A fixed inventory ends up here when it is passed to StartHostTracker, which has no check of
  // its own for it.
  if (impl == nullptr) fatalBadParameters();
  // Using the inventory's client means that the tracker needs no login of its own. The kind is
  // read before the helper is moved away, and listener and tracker receive the same settings.
  auto listener = std::make_shared<sltEventsListener>(
      impl->client, newTelemetry(helper->getEntityType().str()), settings);
  return newTrackerWithListener(ctx, std::move(helper), std::move(listener),
                                std::move(actionOnPanic), settings);
}

std::shared_ptr<EntityTracker> StartHostTracker(const base::Context& ctx,
                                                std::shared_ptr<SLTInventoryHelper> inventory,
                                                util::recoverable::ActionOnPanic action) {
  Loggers().Logger().Info("Creating HostTracker to track Host Events");
  // Unlike the other two, this calls newTracker directly, so a fixed inventory ends the process
  // instead of yielding a silent tracker.
  return newTracker(ctx, std::move(inventory), newHostTrackerHelper(), std::move(action));
}

std::shared_ptr<EntityTracker> StartVmTracker(const base::Context& ctx,
                                              std::shared_ptr<SLTInventoryHelper> inventory,
                                              util::recoverable::ActionOnPanic action) {
  Loggers().Logger().Info("Creating VmTracker to track Vm Events");
  return newTrackerUnlessFixed(ctx, std::move(inventory), newVmTrackerHelper(), std::move(action));
}

std::shared_ptr<EntityTracker> StartDvsTracker(const base::Context& ctx,
                                               std::shared_ptr<SLTInventoryHelper> inventory,
                                               util::recoverable::ActionOnPanic action) {
  Loggers().Logger().Info("Creating DvsTracker to track Dvs Events");
  return newTrackerUnlessFixed(ctx, std::move(inventory), newDvsTrackerHelper(), std::move(action));
}

}  // namespace peldor::slthelper
