// The manager's listener task: hands the starting snapshot of acquisition-spec events and then
// every live event to the type collector of the spec's first-class resource type, until the
// context ends; then it stops every type collector's collectors.
#pragma once

#include <optional>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "collectionmgr/collector_types.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// Snapshot events run under recovery with `actionOnPanic`; live events do not. An absent
// channel delivers nothing.
void listenForAcqSpecEvent(const base::Context& ctx, const routingTable& routes,
                           const std::optional<base::Chan<Event>>& events,
                           const std::vector<Event>& snapshot,
                           const util::recoverable::ActionOnPanic& actionOnPanic);

}  // namespace peldor::collectionmgr
