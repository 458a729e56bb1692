#include "dbs/tsdb_open.h"

#include <algorithm>
#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb_ingest.h"
#include "dbsmgr/tsdb_sizes.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

constexpr int64_t kMinDPsPerEvalTsdbSize = 1000;
constexpr int64_t kMaxDPsPerEvalTsdbSize = 1000000;

bool isValid(const TsdbConfig& cfg, int64_t partRangeSecs) {
  return cfg.coalesceTimeSec >= 0 && cfg.coalesceTimeSec < partRangeSecs &&
         cfg.minDPsPerCopyIn > 0 && cfg.numDPsPerEvalTsdbSize >= kMinDPsPerEvalTsdbSize &&
         cfg.numDPsPerEvalTsdbSize <= kMaxDPsPerEvalTsdbSize;
}

// The size of the database the pool is on, as the server counts it; 0 when it cannot be read
// (nothing is dropped on a guess).
int64_t databaseSizeBytes(Dbpq& dbpq) {
  scannerInt64 size;
  base::Error err = dbpq.queryRow([&](const Scanner& row) { return size.scan(row); },
                                  "SELECT pg_database_size(current_database())");
  if (err) {
    Logger().Error("Could not read the size of the TSDB database", plogger::Err(err));
    return 0;
  }
  return size.val;
}

base::Error closedError() { return newDbpqError(kCodeCouldNotExecQuery, ErrDbClosed()); }

}  // namespace

base::Result<TsdbConfig> ComputeAndPersistTsdbConfig(CoreDB& coredb, int64_t tsdbSizeMaxBytes,
                                                     int64_t tsdbSizeWatermark,
                                                     std::function<int64_t()> getDbSizeBytes) {
  auto [row, err] = coredb.GetPeldorConfig();
  if (err) return {TsdbConfig{}, err};
  if (tsdbSizeMaxBytes != 0) {
    row.TsdbSizeMaxBytes = tsdbSizeMaxBytes;
    row.TsdbSizeWatermark = tsdbSizeWatermark;
    Logger().Info("Saved TSDB sizes specified by the user in CoreDB config");
  } else if (row.TsdbSizeMaxBytes != 0) {
    Logger().Info("Using TSDB sizes present in CoreDB config");
  } else {
    Logger().Info("Using default TSDB max size and watermark");
    row.TsdbSizeMaxBytes = kDefaultTsdbSizeMaxBytes;
    row.TsdbSizeWatermark = kDefaultTsdbSizeWatermark;
  }
  TsdbConfig cfg = TsdbConfigDefault();
  cfg.SizeMaxBytes = row.TsdbSizeMaxBytes;
  cfg.SizeWatermark = row.TsdbSizeWatermark;
  if (base::Error e = coredb.UpdatePeldorConfig(row)) return {TsdbConfig{}, e};
  cfg.numDPsPerEvalTsdbSize = std::clamp((cfg.SizeMaxBytes - cfg.SizeWatermark) / 200,
                                         kMinDPsPerEvalTsdbSize, kMaxDPsPerEvalTsdbSize);
  if (getDbSizeBytes) cfg.getDbSizeBytes = std::move(getDbSizeBytes);
  Logger().Info("TSDB Sizes - ", plogger::Int("Max Bytes", cfg.SizeMaxBytes),
                plogger::Int("Watermark Bytes", cfg.SizeWatermark));
  return {std::move(cfg), {}};
}

std::shared_ptr<Tsdb> OpenTsdb(const std::string& connStr, int maxOpenConns,
                               int maxConnLifetimeSecs, int maxIdleConns, const TsdbConfig* pconfig,
                               base::Clock& clock) {
  if (maxOpenConns == 0) maxOpenConns = kTsdbDefaultMaxOpenConns;
  if (maxConnLifetimeSecs == 0) maxConnLifetimeSecs = kTsdbDefaultMaxConnLifetimeSecs;
  if (maxIdleConns == 0) maxIdleConns = kTsdbDefaultMaxIdleConns;
  Logger().Info("TSDB pool config", plogger::Int("maxOpenConns", maxOpenConns),
                plogger::Int("maxIdleConns", maxIdleConns),
                plogger::Int("maxConnLifetimeSecs", maxConnLifetimeSecs));
  TsdbConfig cfg = pconfig ? *pconfig : TsdbConfigDefault();
  mutableTableDataRaw().precomputeInserts(cfg.minDPsPerCopyIn);

  dbpqOpened opened = dbpqOpen(
      connStr,
      poolConfig{.maxOpenConns = maxOpenConns,
                 .maxIdleConns = maxIdleConns,
                 .maxConnLifetimeSecs = maxConnLifetimeSecs},
      [](DbpqOrTx& db) { return getCurrentRevision(db); }, clock);
  std::shared_ptr<Tsdb> tsdb =
      newTsdb(std::move(opened.dbpq), std::move(opened.revision), std::move(cfg), clock);
  if (const auto* probe = tsdb->cfg().getDbSizeBytes.target<dbsmgr::storeSizeProbe>()) {
    // Weak: the probe lives in the store's own configuration.
    probe->bind([weak = std::weak_ptr<Tsdb>(tsdb)]() -> int64_t {
      std::shared_ptr<Tsdb> t = weak.lock();
      return t && !t->closed() ? databaseSizeBytes(t->getDbpq()) : 0;
    });
  }
  if (!isValid(tsdb->cfg(), tsdb->tblRaw().partRangeSecs())) {
    Logger().Panic("Internal error", plogger::Int("minDPsPerCopyIn", tsdb->cfg().minDPsPerCopyIn),
                   plogger::Int("numDPsPerEvalTsdbSize", tsdb->cfg().numDPsPerEvalTsdbSize),
                   plogger::Int("coalesceTimeSec", tsdb->cfg().coalesceTimeSec));
  }
  registerTeleOfTsdb(tsdb);
  registerTeleOfDataTables(tsdb);
  return tsdb;
}

void TsdbBluntlyOverrideDataRawConfig(Tsdb& tsdb, int64_t retentionSecs, int64_t partRangeSecs) {
  tsdb.tblRaw().resetConfig(retentionSecs, partRangeSecs);
}

base::Error CloseTsDB(Tsdb& tsdb, const std::function<void()>& preCloseChores) {
  if (tsdb.closed().exchange(true)) return {};
  if (preCloseChores) preCloseChores();
  return tsdb.getDbpq().Close();
}

const std::string& GetTsDBRevision(Tsdb& tsdb) { return tsdb.revision(); }

int64_t GetPortOfTsDb(Tsdb& tsdb) { return getPortOfDb(tsdb); }

TsdbConfig ConfigOf(Tsdb& tsdb) { return tsdb.cfg(); }

bool SetRetentionTime(Tsdb& tsdb, int64_t retentionSecs) {
  return tsdb.tblRaw().setRetentionSecs(retentionSecs);
}

int64_t RetentionTimeSec(Tsdb& tsdb) { return tsdb.tblRaw().retentionSecs(); }

timeToDropPartition GetTimeToDropPartitionSecs(Tsdb& tsdb) {
  const part0Expiry e = tsdb.tblRaw().part0TimeToExpireSecs();
  if (!e.exists) return {};
  return {e.seconds, &tsdb.tblRaw()};
}

base::Error DropPartitionsIfExpired(Tsdb& tsdb, tsdbTableHandle handle) {
  if (handle == nullptr) return {};
  if (tsdb.closed()) return closedError();
  auto [endExSec, err] = tsdb.tblRaw().dropPart0IfExpiredOr(false);
  if (err) return err;
  if (endExSec > 0) tsdb.deleteGhostRsrcAddrs(endExSec);
  return {};
}

bool deletePartitionIfDbTooLarge(Tsdb& tsdb) {
  if (tsdb.closed()) return false;
  const int64_t used = tsdb.cfg().getDbSizeBytes();
  if (used <= tsdb.cfg().SizeWatermark) return false;
  auto [endExSec, err] = tsdb.tblRaw().dropPart0IfExpiredOr(true);
  if (err) {
    Logger().Error("Failed to drop the oldest partition of a TSDB above its watermark",
                   plogger::Int("usedBytes", used),
                   plogger::Int("watermark", tsdb.cfg().SizeWatermark), plogger::Err(err));
    return false;
  }
  return endExSec > 0;
}

}  // namespace peldor::dbs
