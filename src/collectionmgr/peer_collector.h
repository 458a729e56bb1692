// The agent's on-premises variant collects only from the peer service on the management
// server's appliance. Its collector does not exist yet: starting it does nothing and succeeds.
#pragma once

#include "base/errors/error.h"
#include "collectionmgr/collectionmgr.h"

namespace peldor::collectionmgr {

base::Error startPeerCollector(const Config& config, const base::Context& ctx);

}  // namespace peldor::collectionmgr
