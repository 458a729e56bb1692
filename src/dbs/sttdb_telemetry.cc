/*
 * Publishes the counters of one shared telemetry record as gauges that read the live values on
 * demand. The three public functions nest: the ghost registration calls the upsert registration,
 * which calls the optimist one, so a single call of the outermost publishes the whole record. Each
 * hands its names and counter addresses to one helper. No value is copied at registration, so
 * later additions show up at the next read.
 */
#include "dbs/sttdb_telemetry.h"

#include <initializer_list>
#include <utility>

#include "introspect/telemetry.h"

namespace peldor::dbs {
namespace {

// The counters must be members of *tele, because sharing ownership of tele is what keeps the raw
// pointers valid.
void registerGauges(const std::shared_ptr<telemetryOfStateDB>& tele,
                    std::initializer_list<std::pair<const char*, teleCounter*>> gauges) {
  for (const auto& [name, counter] : gauges) {
    // The lambda captures this pointer by value, as the pair it comes from is gone once
    // registration returns.
    teleCounter* c = counter;
    // The function holds the record alive: the registry outlives every handle.
    introspect::GetOrCreateTelemetryGaugeFunc(
        name, [tele, c] { return static_cast<double>(c->load(std::memory_order_relaxed)); });
  }
}

}  // namespace

void registerTeleOfUpsertStatsCntrOptimist(const std::shared_ptr<telemetryOfStateDB>& tele) {
  // A reference, so that the addresses below point into the shared record.
  telemetryUpsertStatsCounterOptimist& o = tele->upsertSC.optim;
  registerGauges(tele, {
                           {"sttdb.upsertStatsCounterOptimist.total", &o.total},
                           {"sttdb.upsertStatsCounterOptimist.ridsTry", &o.ridsTry},
                           {"sttdb.upsertStatsCounterOptimist.assert", &o.assert_},
                           {"sttdb.upsertStatsCounterOptimist.metas2del", &o.metas2del},
                           {"sttdb.upsertStatsCounterOptimist.eqOkBingo", &o.eqOkBingo},
                           {"sttdb.upsertStatsCounterOptimist.diffMetasAny", &o.diffMetasAny},
                           {"sttdb.upsertStatsCounterOptimist.eqMetasAny", &o.eqMetasAny},
                           {"sttdb.upsertStatsCounterOptimist.diffEditions", &o.diffEditions},
                       });
}

void registerTeleOfUpsertStatsCntr(const std::shared_ptr<telemetryOfStateDB>& tele) {
  registerTeleOfUpsertStatsCntrOptimist(tele);
  telemetryUpsertStatsCounter& u = tele->upsertSC;
  // Two names differ from their fields: cntBadCntr is published as badCounter and cntBadPrvdr as
  // badProvider.
  registerGauges(tele, {
                           {"sttdb.upsertStatsCounter.total", &u.total},
                           {"sttdb.upsertStatsCounter.safePathOk", &u.safePathOk},
                           {"sttdb.upsertStatsCounter.safePathErr", &u.safePathErr},
                           {"sttdb.upsertStatsCounter.badCounter", &u.cntBadCntr},
                           {"sttdb.upsertStatsCounter.badProvider", &u.cntBadPrvdr},
                           {"sttdb.upsertStatsCounter.optimistOk", &u.optimistOk},
                           {"sttdb.upsertStatsCounter.opportunistOk", &u.opportunistOk},
                           {"sttdb.upsertStatsCounter.safeTotal", &u.safeTotal},
                       });
}

void registerTeleOfSttdbGhosts(const std::shared_ptr<telemetryOfStateDB>& tele) {
  // The nested call comes first, which puts the ghost gauges last.
  registerTeleOfUpsertStatsCntr(tele);
  registerGauges(tele, {
                           {"sttdb.ghostPxCs", &tele->ghostPxCs},
                           {"sttdb.ghostMetas", &tele->ghostMetas},
                           {"sttdb.ghostCntrs", &tele->ghostCntrs},
                           {"sttdb.ghostRidss", &tele->ghostRidss},
                           {"sttdb.ghostRiddefs", &tele->ghostRiddefs},
                       });
}

}  // namespace peldor::dbs
