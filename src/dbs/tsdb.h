// The time-series store: one record, Tsdb, on which every time-series operation works. It owns
// the store's connection pool, its configuration (fixed once open), the partitioned samples
// table (tsdb_table.h), the resource-address cache (tsdb_rsrc_addr_cache.h), the countdown to
// the next size check and the store's counters (tsdb_telemetry.h).
//
// Resource addresses (the rsrc_id and rsrc_addr tables) are resolved, read and swept of ghosts
// here; their statements are in tsdb_rsrc_addr.h.
//
// Threads: a Tsdb is shared by every task of the store (ingestion, API reads, the partition-drop
// task). It is held by std::shared_ptr so its gauges can read it safely; the gauges show the
// store registered last. Statement failures come back as the access layer reports them
// (dbpq_error.h); an invalid input is the bad-input error before any statement runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/tsdb_rsrc_addr.h"
#include "dbs/tsdb_rsrc_addr_cache.h"
#include "dbs/tsdb_table.h"
#include "dbs/tsdb_telemetry.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/resource_addr.h"
#include "util/pool_of_slices.h"

namespace peldor::dbs {

// The size probe of the built-in configuration: always 42 bytes.
int64_t getSillyDbSizeBytes();

// The configuration of the time-series store, settled at start-up and read-only afterwards.
// The defaults form TsdbConfigDefault().
struct TsdbConfig {
  // Must satisfy 0 <= value < partition range at open.
  int64_t coalesceTimeSec = 11;
  // Row threshold of the ingestion's bulk copy; positive.
  int minDPsPerCopyIn = 5;
  // Maximum size, as stored in the configuration row: 100 GiB.
  int64_t SizeMaxBytes = 107374182400;
  // Used size above which the oldest partition is dropped: 90 GiB.
  int64_t SizeWatermark = 96636764160;
  // Data points between two size checks: 1,000 to 1,000,000.
  int64_t numDPsPerEvalTsdbSize = 1000;
  // Capacity of the resource-address cache; 0 selects the cache's default (100,000).
  int MaxItemsCacheRsrcAddr = 0;
  // The used bytes compared with the watermark.
  std::function<int64_t()> getDbSizeBytes = getSillyDbSizeBytes;
};

const TsdbConfig& TsdbConfigDefault();

// The most argument lists the ingestion keeps for reuse.
inline constexpr int kMaxPooledInsertArgs = 17;

class Tsdb final : public Dbpqer {
 public:
  // Use newTsdb.
  Tsdb(std::unique_ptr<Dbpq> dbpq, std::string revision, TsdbConfig cfg,
       std::unique_ptr<tsdbTable> tblRaw, std::shared_ptr<simpleCacheOfRsrcAddrs> cache,
       base::Clock& clock);
  Tsdb(const Tsdb&) = delete;
  Tsdb& operator=(const Tsdb&) = delete;

  Dbpq& getDbpq() override { return *dbpq_; }
  const std::string& revision() const { return revision_; }
  const TsdbConfig& cfg() const { return cfg_; }
  tsdbTable& tblRaw() { return *tblRaw_; }
  simpleCacheOfRsrcAddrs& cacheRsrcAddrs() { return *cacheRsrcAddrs_; }
  telemetryOfTsdb& tele() { return tele_; }
  std::atomic<int64_t>& numDPsUntilEvalTsdbSize() { return numDPsUntilEvalTsdbSize_; }
  util::PoolOfSlices<SqlArg>& poolInsertArgs() { return poolInsertArgs_; }
  base::Clock& clock() { return clock_; }
  // Set once the store is closed; from then on its operations leave the pool alone.
  std::atomic<bool>& closed() { return closed_; }

  // The resource ids of one address, in the server's order. raId 0 is bad input; an unknown id,
  // or an address whose ids have no rows, gives an empty list (a ghost).
  base::Result<std::vector<DbsRsrcId>> GetRsrcAddr(DbID raId);
  // Ids of the addresses that hold at least one id of every given type and every given
  // (type, id value) pair (schemes are not compared), ascending; the page starts after `offset`
  // (0: from the first) and holds at most `limit` ids (0 or less: no limit).
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds, int limit,
      int64_t offset);
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(const std::vector<std::string>& types,
                                                     const std::vector<pcommon::RsrcId>& rsrcIds);

  // The row id of the address, created when missing; a recorded end_ex_sec below endExSec is
  // raised to it. Answered from the cache without a statement while the cached end is at least
  // endExSec. An invalid address (empty, a bad or repeated key, a bad type) is counted and
  // refused with the bad-input error; a failed creation is returned with its error.
  base::Result<DbID> selectUpsertSpRsrcAddr(const statsprovider::ResourceAddr& spRsrcAddr,
                                            int64_t endExSec);

  // After the partition ending at endExSec0 was dropped: removes the cache entries and the
  // rsrc_addr rows whose end is at or before it, then the rsrc_id rows no address uses. Failures
  // are logged and counted as 0 rows; nothing is returned.
  void deleteGhostRsrcAddrs(int64_t endExSec0);

 private:
  std::unique_ptr<Dbpq> dbpq_;
  std::string revision_;
  TsdbConfig cfg_;
  std::unique_ptr<tsdbTable> tblRaw_;
  std::shared_ptr<simpleCacheOfRsrcAddrs> cacheRsrcAddrs_;
  std::atomic<int64_t> numDPsUntilEvalTsdbSize_{0};
  telemetryOfTsdb tele_;
  util::PoolOfSlices<SqlArg> poolInsertArgs_{kMaxPooledInsertArgs};
  base::Clock& clock_;
  std::atomic<bool> closed_{false};
};

// Makes the store record on an open handle: reads the partitions of stats_data from the
// catalogue (a failure raises base::Panic) with the opening retention and range, and makes the
// address cache with cfg.MaxItemsCacheRsrcAddr. Registers no store gauges (see below).
std::shared_ptr<Tsdb> newTsdb(std::unique_ptr<Dbpq> dbpq, std::string revision, TsdbConfig cfg,
                              base::Clock& clock = base::SystemClock());

// Points the store's eleven gauges ("tsdb.snapshots.values.empty", "tsdb.DPs.obsolete", ...) at
// this store.
void registerTeleOfTsdb(const std::shared_ptr<Tsdb>& tsdb);
// Points the partitioned table's gauges ("tsdb.len.list.dataparts", "tsdb.new.dataparts",
// "tsdb.dropped.dataparts", "tsdb.dropped.dataparts.forced", "tsdb.dropped.dataparts.not-found",
// "tsdb.new.dataparts.out-of-order", "tsdb.DPs.to-eval-size") at this store.
void registerTeleOfDataTables(const std::shared_ptr<Tsdb>& tsdb);

}  // namespace peldor::dbs
