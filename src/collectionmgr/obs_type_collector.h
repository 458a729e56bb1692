// The type collector of the observability agent: while acquisition specs whose first-class
// resource is of type "OBS" are active, it keeps one observability collector running under the
// agent's provider id and stops it when the last of them is gone. A stopped collector is never
// restarted: the next spec makes a new one.
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "collectionmgr/collector_types.h"
#include "pcommon/rsrc_id.h"
#include "propool/propool.h"
#include "slthelper/slthelper.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The agent's provider id: every post of its data carries it.
pcommon::RsrcId obsRsrcId();

struct obsTypeDataCollectorConfig {
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  // Gives the management server's UUID, the id of the agent's record.
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  int64_t retryIntervalSec = 0;
  std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler;
  base::Context ctx;
  util::recoverable::ActionOnPanic actionOnPanic;
  // Where the agent listens, as handed to the pool.
  std::string obsHost = "localhost";
  std::string obsPort = "1080";
  // Must outlive the type collector.
  base::Clock* clock = &base::SystemClock();
};

// Starts nothing until the first event arrives.
std::shared_ptr<collectorTypeInterface> newObsTypeDataCollector(obsTypeDataCollectorConfig c);

}  // namespace peldor::collectionmgr
