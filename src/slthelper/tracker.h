// An entity tracker: one task that follows the management server's event history for one kind
// of object and hands every page of changes, converted, to the tracker's one consumer. Each pass
// makes its collectors on the inventory's connection, waits for and reads the new events, and
// destroys its collectors however it ends; a failed pass is logged and counted, and the next one
// starts after the pass delay. The task ends when the tracker's context does (or the tracker
// goes), and then closes the queue.
//
// Threads: ClaimEventsChannel and SetFilter are safe from any thread; everything else runs on the
// tracker's own task. Claiming twice, or setting the filter before claiming, ends the process.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "slthelper/dal_client.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/events_listener.h"
#include "slthelper/slthelper.h"
#include "slthelper/tracker_helper.h"
#include "slthelper/tracker_settings.h"
#include "util/recoverable/recoverable.h"

namespace peldor::slthelper {

// Ends the process for a tracker built from missing or wrong arguments: a wiring fault.
[[noreturn]] void fatalBadParameters();

// A tracker of `helper`'s kind whose passes run on `listener`, until `ctx` ends. A missing
// argument ends the process.
std::shared_ptr<EntityTracker> newTrackerWithListener(
    const base::Context& ctx, std::shared_ptr<trackerHelper> helper,
    std::shared_ptr<eventsListener> listener, util::recoverable::ActionOnPanic actionOnPanic,
    trackerSettings settings);

}  // namespace peldor::slthelper
