// The type collector of the NAXT agent: while acquisition specs whose first-class resource is of
// type "NAXT" are active, it keeps one NAXT collector running (under the agent's provider id and
// the interval 60) and stops it when the last of them is gone. Each start reads the query-spec
// file again; a file that cannot be read leaves no collector, and the next NEW or MODIFIED event
// tries again.
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "collectionmgr/collector_types.h"
#include "pcommon/rsrc_id.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "slthelper/slthelper.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The agent's provider id: every post of its data carries it.
pcommon::RsrcId naxtRsrcId();

struct naxtTypeDataCollectorConfig {
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  // Empty means the shipped file.
  std::string querySpecFilePath;
  int64_t retryIntervalSec = 0;
  std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler;
  base::Context ctx;
  util::recoverable::ActionOnPanic actionOnPanic;
  int64_t naxtBufferSize = 0;
  // The agent's endpoint as handed to the pool.
  slthelper::Naxt naxtInstance;
  // Must outlive the type collector.
  base::Clock* clock = &base::SystemClock();
};

// Starts nothing until the first event arrives.
std::shared_ptr<collectorTypeInterface> newNaxtTypeDataCollector(naxtTypeDataCollectorConfig c);

}  // namespace peldor::collectionmgr
