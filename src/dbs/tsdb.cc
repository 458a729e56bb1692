/*
 * Builds a store record and exposes its counters as named gauges. newTsdb derives the partitioned
 * table and the address cache from the handle and the configuration, then passes ownership of them
 * all to the Tsdb. The two register functions each keep one gauge source for the whole process:
 * its gauges are set up on the first call, and each call publishes the given store to it.
 */
#include "dbs/tsdb.h"

#include <utility>

#include "dbs/latest_gauge_source.h"
#include "dbs/sttdb_telemetry.h"

namespace peldor::dbs {
namespace {

// The source is created on the first call, which the language makes safe between threads, and is
// never deleted, so it stays valid while other statics are destroyed at exit.
latestGaugeSource<Tsdb>& storeGauges() {
  static latestGaugeSource<Tsdb>* const source = [] {
    auto* s = new latestGaugeSource<Tsdb>();
    // Pointers to members name a counter without naming a store, so one list serves whichever Tsdb
    // is passed at reading time.
    const std::pair<const char*, teleCounter telemetryOfTsdb::*> gauges[] = {
        {"tsdb.snapshots.values.empty", &telemetryOfTsdb::cntEmptySpSnapshotValues},
        {"tsdb.DPs.obsolete", &telemetryOfTsdb::cntDPsObsolete},
        {"tsdb.DPs.dropped", &telemetryOfTsdb::cntDPsDropped},
        {"tsdb.CntBadRsrcAddrs", &telemetryOfTsdb::cntBadRSrcAddrs},
        {"tsdb.ghost.rsrc-addr.in-mem", &telemetryOfTsdb::cntDelGhostRsrcAddrsInMem},
        {"tsdb.ghost.rsrc-addr", &telemetryOfTsdb::cntDelGhostRsrcAddrs},
        {"tsdb.ghost.rsrc-id", &telemetryOfTsdb::cntDelGhostRsrcIds},
        {"tsdb.errs.selectUpsertSpRsrcAddr", &telemetryOfTsdb::errsSelectUpsertSpRsrcAddr},
        {"tsdb.errs.GetSpRsrcAddrInfo", &telemetryOfTsdb::errsGetSpRsrcAddrInfo},
        {"tsdb.errs.UpsertSpRsrcAddr", &telemetryOfTsdb::errsUpsertSpRsrcAddr},
        {"tsdb.errs.UpdateSpRsrcAddrEndEx", &telemetryOfTsdb::racesUpdateSpRsrcAddrEndEx},
    };
    for (const auto& [name, counter] : gauges) {
      // The counter is captured by value because the loop variable is gone when the gauge is read.
      s->registerGauge(name, [counter](Tsdb& t) { return gaugeValue(t.tele().*counter); });
    }
    return s;
  }();
  return *source;
}

}  // namespace

// Members initialise in the order the class declares them: cfg_ must stay before tblData_, which
// reads the member because the parameter has already been moved from. The clock is kept by
// reference and must outlive the store.
Tsdb::Tsdb(std::unique_ptr<Dbpq> dbpq, std::string revision, TsdbConfig cfg,
           std::unique_ptr<tsdbTable> tblRaw, std::shared_ptr<simpleCacheOfRsrcAddrs> cache,
           base::Clock& clock)
    : dbpq_(std::move(dbpq)),
      revision_(std::move(revision)),
      cfg_(std::move(cfg)),
      tblData_(cfg_.minDPsPerCopyIn),
      tblRaw_(std::move(tblRaw)),
      cacheRsrcAddrs_(std::move(cache)),
      clock_(clock) {}

std::shared_ptr<Tsdb> newTsdb(std::unique_ptr<Dbpq> dbpq, std::string revision, TsdbConfig cfg,
                              base::Clock& clock) {
  // The table and the cache are made first, while dbpq and cfg still hold their values; the return
  // below moves both away.
  std::unique_ptr<tsdbTable> table = newTsdbTable(*dbpq, tableStatsData(), clock);
  std::shared_ptr<simpleCacheOfRsrcAddrs> cache = newSimpleCacheRsrcAddr(cfg.MaxItemsCacheRsrcAddr);
  return std::make_shared<Tsdb>(std::move(dbpq), std::move(revision), std::move(cfg),
                                std::move(table), std::move(cache), clock);
}

void registerTeleOfTsdb(const std::shared_ptr<Tsdb>& tsdb) { storeGauges().publish(tsdb); }

void registerTeleOfDataTables(const std::shared_ptr<Tsdb>& tsdb) {
  // Built inside this function because Tsdb befriends it: a helper like storeGauges could not
  // reach the private tblRaw_ and numDPsUntilEvalTsdbSize_.
  static latestGaugeSource<Tsdb>* const source = [] {
    auto* s = new latestGaugeSource<Tsdb>();
    s->registerGauge("tsdb.len.list.dataparts",
                     [](Tsdb& t) { return static_cast<double>(t.tblRaw_->lenListDataPart()); });
    const std::pair<const char*, teleCounter TelemetryOfTsdbTable::*> gauges[] = {
        {"tsdb.new.dataparts", &TelemetryOfTsdbTable::CntNewPartitions},
        {"tsdb.dropped.dataparts", &TelemetryOfTsdbTable::CntDroppedPartitions},
        {"tsdb.dropped.dataparts.forced", &TelemetryOfTsdbTable::cntDroppedPartitionsForced},
        {"tsdb.dropped.dataparts.not-found", &TelemetryOfTsdbTable::cntDroppedPartNotFound},
        {"tsdb.new.dataparts.out-of-order", &TelemetryOfTsdbTable::cntNewPartitionsOutOfOrder},
    };
    for (const auto& [name, counter] : gauges) {
      s->registerGauge(name, [counter](Tsdb& t) { return gaugeValue(t.tblRaw_->tele().*counter); });
    }
    s->registerGauge("tsdb.DPs.to-eval-size",
                     [](Tsdb& t) { return gaugeValue(t.numDPsUntilEvalTsdbSize_); });
    return s;
  }();
  source->publish(tsdb);
}

}  // namespace peldor::dbs
