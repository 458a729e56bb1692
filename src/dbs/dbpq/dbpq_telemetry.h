// The access layer's process-wide counters and the gauges that publish them.
//
// The counters only grow, by atomic additions from any thread. registerTeleOfDbpq publishes each
// as a gauge function under its dotted telemetry name ("dbpq.cntTxBegin", exported as
// "dbpq:cntTxBegin"); registering again changes nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace peldor::dbs {

struct telemetryOfDbpq {
  std::atomic<int64_t> cntDbpqOpen{0};
  std::atomic<int64_t> cntExecXactedErr{0};  // published, never changed by this layer
  std::atomic<int64_t> cntTxBegin{0};
  std::atomic<int64_t> cntTxBeginErr{0};
  std::atomic<int64_t> cntTxCommitOk{0};
  std::atomic<int64_t> cntTxRollbackOk{0};
  std::atomic<int64_t> cntTxRollbackErr{0};
};

telemetryOfDbpq& teleDbpq();

void registerTeleOfDbpq();

}  // namespace peldor::dbs
