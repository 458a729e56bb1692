// Entity trackers on the management server's inventory: the tracker of a kind follows the event
// history through the inventory's own logged-in connection. The start functions of slthelper.h
// build them; the fixed inventory has no event history and gets no tracker from here.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/slthelper.h"
#include "slthelper/tracker_helper.h"
#include "slthelper/tracker_settings.h"
#include "util/recoverable/recoverable.h"

namespace peldor::slthelper {

// A tracker of `helper`'s kind on `inventory`'s connection, until `ctx` ends. A missing argument,
// or an inventory other than the management server's, ends the process.
std::shared_ptr<EntityTracker> newTracker(const base::Context& ctx,
                                          std::shared_ptr<SLTInventoryHelper> inventory,
                                          std::shared_ptr<trackerHelper> helper,
                                          util::recoverable::ActionOnPanic actionOnPanic,
                                          trackerSettings settings = {});

}  // namespace peldor::slthelper
