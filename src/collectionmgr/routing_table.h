// The routing table of the appliance: which type collector serves the acquisition-spec events of
// each provider resource type. Making a type collector starts nothing.
#pragma once

#include "base/sync/context.h"
#include "collectionmgr/collectionmgr.h"
#include "collectionmgr/collector_types.h"

namespace peldor::collectionmgr {

// The collectors' context is `ctx` (the manager's), not config.Ctx.
routingTable newRoutingTable(const Config& config, const base::Context& ctx);

}  // namespace peldor::collectionmgr
