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
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/records/data_point.h"
#include "dbs/records/tsdb_config.h"
#include "dbs/tsdb_ingest.h"
#include "dbs/tsdb_rsrc_addr.h"
#include "dbs/tsdb_rsrc_addr_cache.h"
#include "dbs/tsdb_table.h"
#include "dbs/tsdb_telemetry.h"
#include "pcommon/rsrc_id.h"
#include "plogger/level.h"
#include "statsprovider/resource_addr.h"
#include "statsprovider/snapshot.h"
#include "util/pool_of_slices.h"

namespace peldor::dbs {

// The most argument lists the ingestion keeps for reuse.
inline constexpr int kMaxPooledInsertArgs = 17;

// Designates the store's partitioned table; only DropPartitionsIfExpired reads it.
using tsdbTableHandle = const tsdbTable*;

struct timeToDropPartition {
  int64_t seconds = 0;
  tsdbTableHandle handle = nullptr;
};

// Called once per row of a read, in the order of the result.
using processDataPoint = std::function<void(DbID rsrcAddr, DbID cntred, int64_t tsSec, double val)>;

namespace tsdbtest {
struct Internals;
}

class Tsdb final : public Dbpqer {
 public:
  // Use newTsdb.
  Tsdb(std::unique_ptr<Dbpq> dbpq, std::string revision, TsdbConfig cfg,
       std::unique_ptr<tsdbTable> tblRaw, std::shared_ptr<simpleCacheOfRsrcAddrs> cache,
       base::Clock& clock);
  Tsdb(const Tsdb&) = delete;
  Tsdb& operator=(const Tsdb&) = delete;

  // Store handle, settings, retention and partitions (tsdb_open.cc). After CloseTsDB none of
  // the operations touches the pool: those with an error result return ErrDbClosed in a
  // DbpqError, the others do nothing.
  //
  // Runs preCloseChores (when given), then closes the pool. Closing twice returns no error and
  // runs nothing the second time.
  base::Error CloseTsDB(const std::function<void()>& preCloseChores);
  const std::string& GetTsDBRevision() const { return revision_; }
  int64_t GetPortOfTsDb();
  // A copy of the store's configuration.
  TsdbConfig Config() const { return cfg_; }
  Dbpq& getDbpq() override { return *dbpq_; }
  const telemetryOfTsdb& tele() const { return tele_; }

  // Start-up overrides: each positive value replaces the retention or the partition range, with
  // no bounds.
  void TsdbBluntlyOverrideDataRawConfig(int64_t retentionSecs, int64_t partRangeSecs);
  // Bounded retention (false, nothing changed, for a value <= 0); memory only.
  bool SetRetentionTime(int64_t retentionSecs);
  int64_t RetentionTimeSec();
  // For a table with partitions: the seconds until the oldest expires (<= 0: expired) and the
  // table's handle; otherwise 0 and no handle.
  timeToDropPartition GetTimeToDropPartitionSecs();
  // Drops the oldest partition if it has expired, then the ghost addresses that ended with it. A
  // null handle does nothing. A failed drop is returned; the partition stays.
  base::Error DropPartitionsIfExpired(tsdbTableHandle handle);
  // The size check: when the probe answers more than the watermark, drops the oldest partition
  // by force and answers whether one was dropped. A failed drop is logged and answered as false.
  bool deletePartitionIfDbTooLarge();

  // Ingestion (tsdb_ingest.cc). Stores the values of one execute result at `timestamp`.
  // `buffered` has no effect: every call writes before it returns. A timestamp that is no longer
  // current stores nothing and resolves no address. When a partition cannot be made for it, or
  // the store is closed, the call's samples are dropped. Each snapshot's address is resolved on
  // its own (selectUpsertSpRsrcAddr); the rows go in batches of at most kMaxDPsPerBatch
  // (tsdb_ingest.h). A COPY batch that cannot even start (no connection, no statement) ends the
  // call: the rows left are dropped, so a database that is away is not called once per batch.
  void IngestSpData(base::Time timestamp, const std::vector<statsprovider::Snapshot>& snapshots,
                    bool buffered);
  // Stores one sample; an obsolete one is counted and is no error. Counts 1 dropped and returns
  // the error when its partition cannot be made, the store is closed or the statement fails.
  // Does not count towards the size check.
  base::Error InsertDataPoint(const DataPoint& dp);

  // Reads (tsdb_data_read.cc). Logs the statement at info level ("GetDataPage():", "sqlcmd"),
  // reads the page, releases the connection, then visits the rows. A failed query or row scan
  // visits nothing and returns the error; a closed store returns ErrDbClosed in a DbpqError.
  // Rows come ordered by time, address and edition whatever orderBy says (dataPageSql).
  base::Error GetDataPage(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit,
                          const processDataPoint& visit);
  // GetDataPage with offset 0 and no limit.
  base::Error GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                      const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                      const processDataPoint& visit);
  // Nothing is buffered: always succeeds, also after the store closed.
  base::Error FlushBuffers();

  // Resource addresses (tsdb_rsrc_addr.cc).
  //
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
  // Opening binds the size probe to the store and checks the configuration against the table;
  // the gauges read the table and the countdown; tests look at all three and the cache.
  friend std::shared_ptr<Tsdb> OpenTsdb(const std::string& connStr, int maxOpenConns,
                                        int maxConnLifetimeSecs, int maxIdleConns,
                                        const TsdbConfig* pconfig, base::Clock& clock);
  friend void registerTeleOfDataTables(const std::shared_ptr<Tsdb>& tsdb);
  friend struct tsdbtest::Internals;

  // Logs "selectUpsertSpRsrcAddr():" + cause at the level with the error and the address, then
  // counts one in `counter`.
  void telelogRsrcAddr(plogger::Level level, std::string_view cause, teleCounter& counter,
                       const base::Error& err, const statsprovider::ResourceAddr& spRsrcAddr);
  // The last step of a resolution: creates the address (or finds it created meanwhile) in a
  // transaction of its own and caches it under `key` when that is not empty.
  base::Result<DbID> createSpRsrcAddr(const statsprovider::ResourceAddr& spRsrcAddr,
                                      const std::string& key, int64_t endExSec);

  std::unique_ptr<Dbpq> dbpq_;
  std::string revision_;
  TsdbConfig cfg_;
  // The ingestion's statements, for cfg_'s threshold.
  const _tableDataRaw tblData_;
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
