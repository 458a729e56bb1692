// The telemetry record of the state store: the counters of the counter upsert and of the ghost
// sweep. Every counter only grows, by atomic additions from any task, and is read without a
// lock. registerTeleOfSttdbGhosts publishes each as a gauge function named "sttdb.<...>"
// (exported as "sttdb:<...>"); a name registered before keeps its first function, so only the
// first handle opened in a process is seen through the gauges.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace peldor::dbs {

using teleCounter = std::atomic<int64_t>;

// A counter's value as its gauge function reports it.
inline double gaugeValue(const teleCounter& c) {
  return static_cast<double>(c.load(std::memory_order_relaxed));
}

struct telemetryUpsertStatsCounterOptimist {
  teleCounter total{0};
  teleCounter ridsTry{0};
  teleCounter assert_{0};  // "assert" is a standard macro's name
  teleCounter metas2del{0};
  teleCounter eqOkBingo{0};
  teleCounter diffMetasAny{0};
  teleCounter eqMetasAny{0};
  teleCounter diffEditions{0};
};

struct telemetryUpsertStatsCounter {
  teleCounter total{0};
  teleCounter safePathOk{0};
  teleCounter safePathErr{0};
  teleCounter cntBadCntr{0};
  teleCounter cntBadPrvdr{0};
  teleCounter optimistOk{0};
  teleCounter opportunistOk{0};
  teleCounter safeTotal{0};
  telemetryUpsertStatsCounterOptimist optim;
};

struct telemetryOfStateDB {
  telemetryUpsertStatsCounter upsertSC;
  teleCounter ghostPxCs{0};
  teleCounter ghostMetas{0};
  teleCounter ghostCntrs{0};
  teleCounter ghostRidss{0};
  teleCounter ghostRiddefs{0};
};

// Adds n to a counter.
inline void teleAdd(teleCounter& c, int64_t n = 1) { c.fetch_add(n, std::memory_order_relaxed); }

// The 21 gauges in their order: the eight of the optimist step, the eight other upsert gauges,
// the five ghost gauges. The functions share ownership of `tele`, so they stay valid after the
// handle that holds it is gone.
void registerTeleOfUpsertStatsCntrOptimist(const std::shared_ptr<telemetryOfStateDB>& tele);
void registerTeleOfUpsertStatsCntr(const std::shared_ptr<telemetryOfStateDB>& tele);
void registerTeleOfSttdbGhosts(const std::shared_ptr<telemetryOfStateDB>& tele);

}  // namespace peldor::dbs
