// One NAXT collector: keeps a data stream of one query open in the NAXT agent and posts every
// result of it to the stream manager.
//
// Its one task loops: open the stream (creating the query first when the agent has none of
// ours), read it, and open it again after a stream error or a closed stream. A failed opening is
// tried again after the retry interval on the clock, at once when the agent no longer knows the
// query (a new one is created then). The query and stream calls run on the manager's context,
// so a stop takes effect at the task's next wait. The task cancels each stream it reads as it
// leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "collectionmgr/collector_types.h"
#include "collectionmgr/naxt_telemetry.h"
#include "pcommon/rsrc_id.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "slthelper/slthelper.h"
#include "statsprovider/query.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The only stream interval the collector asks for, in seconds.
inline constexpr int64_t defaultCollectionInterval = 60;
// The stream buffer when the configuration gives none.
inline constexpr int64_t defaultNaxtBufferSize = 20;

struct naxtDataCollectorConfig {
  std::shared_ptr<const statsprovider::CreateSpec> naxtCreateSpec;
  // 0 means defaultCollectionInterval.
  int64_t intervalInSec = 0;
  std::shared_ptr<const slthelper::Naxt> naxtInstance;
  std::optional<pcommon::RsrcId> naxtRsrcId;
  // 0 means defaultNaxtBufferSize.
  int64_t naxtBufferSize = 0;
  // 0 means sleepBeforeRetry.
  int64_t retryIntervalSec = 0;
  std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler;
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  // The manager's context: its end stops the collector.
  base::Context ctx;
  // Run after a panic of the opening steps has been caught.
  util::recoverable::ActionOnPanic actionOnPanic;
  dbs::DbID acqSpecId = 0;
  std::shared_ptr<const naxtTelemetry> telemetry;
  // Times the waits between attempts; must outlive the collector.
  base::Clock* clock = &base::SystemClock();
};

// A started collector, or "Error: Arguments cannot be nil, interface implementations cannot be
// nil" when the query, the agent's record or its provider id is missing.
base::Result<std::shared_ptr<collectorInterface>> startNaxtCollector(naxtDataCollectorConfig c);

}  // namespace peldor::collectionmgr
