/*
 * Keeps one process-wide set of atomic counters, created on first use, and publishes them through
 * callbacks that load the current value whenever a gauge is read.
 */
#include "dbs/dbpq/dbpq_telemetry.h"

#include <utility>

#include "introspect/telemetry.h"

namespace peldor::dbs {

telemetryOfDbpq& teleDbpq() {
  // Never freed, because the gauge callbacks keep pointers into it.
  static telemetryOfDbpq* const t = new telemetryOfDbpq();
  return *t;
}

void registerTeleOfDbpq() {
  telemetryOfDbpq& t = teleDbpq();
  const std::pair<const char*, std::atomic<int64_t>*> gauges[] = {
      {"dbpq.cntDbpqOpen", &t.cntDbpqOpen},
      {"dbpq.cntExecXactedErr", &t.cntExecXactedErr},
      {"dbpq.cntTxBegin", &t.cntTxBegin},
      {"dbpq.cntTxBeginErr", &t.cntTxBeginErr},
      {"dbpq.cntTxCommitOk", &t.cntTxCommitOk},
      {"dbpq.cntTxRollbackOk", &t.cntTxRollbackOk},
      {"dbpq.cntTxRollbackErr", &t.cntTxRollbackErr},
  };
  for (const auto& [name, counter] : gauges) {
    // The lambda copies this pointer; the gauges array itself is gone once the function returns.
    std::atomic<int64_t>* c = counter;
    introspect::GetOrCreateTelemetryGaugeFunc(
        name, [c] { return static_cast<double>(c->load(std::memory_order_relaxed)); });
  }
}

}  // namespace peldor::dbs
