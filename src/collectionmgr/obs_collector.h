// One observability collector: keeps one connection to the local observability agent open,
// reads the records the agent writes on it (a 4-byte big-endian length and that many bytes, on
// the byte stream beneath the websocket upgrade) and posts each, as text, to the stream manager.
//
// Its one task takes turns: reset (close the connection, establish a new one), then read until
// the connection fails or a record is too long, then reset again. An establishment tries at once
// and then every retry interval on the clock, each attempt after the start of the one before;
// the observability provider of the pool makes the connection. Stopping cancels the collector's
// context and closes the connection, so a read in progress fails and the reset that follows ends
// the task. The connection is shared between the task and stopDataCollection under a mutex.
#pragma once

#include <cstdint>
#include <memory>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "collectionmgr/collector_types.h"
#include "collectionmgr/obs_telemetry.h"
#include "pcommon/rsrc_id.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The longest record read; a longer one ends the connection unread.
inline constexpr std::uint32_t maxPayloadSizeInBytes = 20480;

struct obsDataCollectorConfig {
  // The manager's context: its end stops the collector.
  base::Context ctx;
  // Run after a panic of the collector's task has been caught.
  util::recoverable::ActionOnPanic actionOnPanic;
  // 0 means sleepBeforeRetry.
  int64_t retryIntervalSec = 0;
  std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler;
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  // Empty counts as missing.
  pcommon::RsrcId obsRsrcId;
  std::shared_ptr<const slthelper::Obs> obsInstance;
  dbs::DbID acqSpecId = 0;
  std::shared_ptr<const obsTelemetry> telemetry;
  // Times the waits between attempts; must outlive the collector.
  base::Clock* clock = &base::SystemClock();
};

// A started collector, or "Error: Arguments cannot be nil, interface implementations cannot be
// nil" when the agent's record, its provider id or the telemetry is missing.
base::Result<std::shared_ptr<collectorInterface>> startObsCollector(obsDataCollectorConfig c);

}  // namespace peldor::collectionmgr
