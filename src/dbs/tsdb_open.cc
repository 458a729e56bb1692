/*
 * Settles the size limits of the time-series store, opens the store on a connection pool and
 * carries out its store-level calls. ComputeAndPersistTsdbConfig produces a configuration that
 * OpenTsdb can take; OpenTsdb builds the store first, then binds its size probe, then checks the
 * settings. Retention calls go straight to the raw table. Both ways of dropping the oldest
 * partition end in the same table call, with false for expiry and true for force. The closed_ flag
 * is shared: closing sets it, and the drops and the bound probe read it before they use the pool.
 */
#include "dbs/tsdb_open.h"

#include <algorithm>
#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/store_open.h"
#include "dbs/tsdb_ingest.h"
#include "dbsmgr/tsdb_sizes.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Both ends are allowed values. The same bounds clamp the computed setting and check the one given
// to OpenTsdb, so a computed setting passes that part of the check.
constexpr int64_t kMinDPsPerEvalTsdbSize = 1000;
constexpr int64_t kMaxDPsPerEvalTsdbSize = 1000000;

// A coalescing time of 0 is accepted, but it must stay below the range of one partition.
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
  // The 0 returned on failure is not above a watermark of 0 or more, so
  // deletePartitionIfDbTooLarge() then drops nothing.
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
  // The row is read first because the whole row is handed back for writing below, with the sizes
  // alone changed.
  auto [row, err] = coredb.GetPeldorConfig();
  if (err) return {TsdbConfig{}, err};
  // The maximum alone decides, and the watermark follows it from the same source. A watermark
  // given with a maximum of 0 is ignored.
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
  // The default sizes differ by 10,737,418,240 bytes, which gives 53,687,091 and is cut to
  // 1,000,000. A gap of 100,000,000 gives 500,000, and a watermark above the maximum gives a
  // negative number that becomes 1,000.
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

  dbpqOpened opened = dbpqOpen(
      connStr,
      poolConfig{.maxOpenConns = maxOpenConns,
                 .maxIdleConns = maxIdleConns,
                 .maxConnLifetimeSecs = maxConnLifetimeSecs},
      [](const base::Context& ctx, DbpqOrTx& db) { return getCurrentRevision(db, ctx); }, clock,
      storeDbpqName("TSDB"));
  std::shared_ptr<Tsdb> tsdb =
      newTsdb(std::move(opened.dbpq), std::move(opened.revision), std::move(cfg), clock);
  // cfg has been moved from, so the settings are read from the store from here on.
  const TsdbConfig& settled = tsdb->cfg_;
  // target() gives null when the function holds another kind of callable, and that probe is left
  // as it is.
  if (const auto* probe = settled.getDbSizeBytes.target<dbsmgr::storeSizeProbe>()) {
    // Weak: the probe lives in the store's own configuration.
    probe->bind([weak = std::weak_ptr<Tsdb>(tsdb)]() -> int64_t {
      // The lock keeps the store alive during the query. A strong capture would make the store own
      // itself through its probe, and it would never be freed.
      std::shared_ptr<Tsdb> t = weak.lock();
      return t && !t->closed_ ? databaseSizeBytes(t->getDbpq()) : 0;
    });
  }
  // The partition range comes from the raw table, so this check has to wait until the store is
  // built.
  if (!isValid(settled, tsdb->tblRaw_->partRangeSecs())) {
    Logger().Panic("Internal error", plogger::Int("minDPsPerCopyIn", settled.minDPsPerCopyIn),
                   plogger::Int("numDPsPerEvalTsdbSize", settled.numDPsPerEvalTsdbSize),
                   plogger::Int("coalesceTimeSec", settled.coalesceTimeSec));
  }
  registerTeleOfTsdb(tsdb);
  registerTeleOfDataTables(tsdb);
  return tsdb;
}

// isValid() is not run again here, so the caller must keep the new partition range above
// coalesceTimeSec.
void Tsdb::TsdbBluntlyOverrideDataRawConfig(int64_t retentionSecs, int64_t partRangeSecs) {
  tblRaw_->resetConfig(retentionSecs, partRangeSecs);
}

base::Error Tsdb::CloseTsDB(const std::function<void()>& preCloseChores) {
  // The exchange lets one caller through; a later or concurrent one returns success at once,
  // perhaps before the pool is closed.
  if (closed_.exchange(true)) return {};
  // The chores run with closed_ already set but the pool still open, so they can query while new
  // partition drops are refused.
  if (preCloseChores) preCloseChores();
  return dbpq_->Close();
}

int64_t Tsdb::GetPortOfTsDb() { return getPortOfDb(*this); }

bool Tsdb::SetRetentionTime(int64_t retentionSecs) {
  return tblRaw_->setRetentionSecs(retentionSecs);
}

int64_t Tsdb::RetentionTimeSec() { return tblRaw_->retentionSecs(); }

// The handle is a plain pointer to the raw table and must not outlive the store.
timeToDropPartition Tsdb::GetTimeToDropPartitionSecs() {
  const part0Expiry e = tblRaw_->part0TimeToExpireSecs();
  if (!e.exists) return {};
  return {e.seconds, tblRaw_.get()};
}

base::Error Tsdb::DropPartitionsIfExpired(tsdbTableHandle handle) {
  if (handle == nullptr) return {};
  if (closed_) return closedError();
  auto [endExSec, err] = tblRaw_->dropPart0IfExpiredOr(false);
  if (err) return err;
  // A positive end means a partition was dropped. With an end of 7200, addresses ending at 7200 or
  // earlier are deleted.
  if (endExSec > 0) deleteGhostRsrcAddrs(endExSec);
  return {};
}

bool Tsdb::deletePartitionIfDbTooLarge() {
  if (closed_) return false;
  const int64_t used = cfg_.getDbSizeBytes();
  // Dropping starts above the watermark, not at the maximum; a size equal to the watermark drops
  // nothing.
  if (used <= cfg_.SizeWatermark) return false;
  auto [endExSec, err] = tblRaw_->dropPart0IfExpiredOr(true);
  if (err) {
    Logger().Error("Failed to drop the oldest partition of a TSDB above its watermark",
                   plogger::Int("usedBytes", used), plogger::Int("watermark", cfg_.SizeWatermark),
                   plogger::Err(err));
    return false;
  }
  return endExSec > 0;
}

}  // namespace peldor::dbs
