/*
 * Holds the process-wide database counters and registers a gauge for each listed one, which loads
 * the counter's value whenever the gauge is evaluated.
 */
#include "dbs/dbpq_telemetry.h"

#include <memory>
#include <mutex>
#include <string>

#include "base/metrics/gauge.h"
#include "base/metrics/registry.h"

namespace peldor::dbs {

telemetryOfDbpq& teleDbpq() {
  // Allocated once and not deleted, so the gauges' callbacks can still read the counters while the
  // process exits.
  static telemetryOfDbpq* const t = new telemetryOfDbpq();
  return *t;
}

void registerTeleOfDbpq() {
  static std::once_flag once;
  std::call_once(once, [] {
    telemetryOfDbpq& t = teleDbpq();
    const std::pair<const char*, std::atomic<int64_t>*> gauges[] = {
        {"dbpq:cntDbpqOpen", &t.cntDbpqOpen},
        {"dbpq:cntExecXactedErr", &t.cntExecXactedErr},
        {"dbpq:cntTxBegin", &t.cntTxBegin},
        {"dbpq:cntTxBeginErr", &t.cntTxBeginErr},
        {"dbpq:cntTxCommitOk", &t.cntTxCommitOk},
        {"dbpq:cntTxRollbackOk", &t.cntTxRollbackOk},
        {"dbpq:cntTxRollbackErr", &t.cntTxRollbackErr},
    };
    for (const auto& [name, counter] : gauges) {
      // The callback copies this pointer, which outlives the local array because it points into
      // the process-wide object.
      std::atomic<int64_t>* c = counter;
      // A name already taken (a test registry shared across opens) is left as it is.
      (void)base::metrics::DefaultRegistry().Register(std::make_shared<base::metrics::GaugeFunc>(
          base::metrics::Opts{.name = name, .help = ""},
          [c] { return static_cast<double>(c->load(std::memory_order_relaxed)); }));
    }
  });
}

}  // namespace peldor::dbs
