#include "dbs/tsdb_ingest.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "dbs/dbpq/copy_in_rows.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// The entries the table starts with, before any store opens.
constexpr int kInitialInsertRows = 5;

// The state of one IngestSpData call, shared by its batches.
struct ingestion {
  base::Time timestamp;
  const std::vector<statsprovider::Snapshot>& snapshots;
  // The address id of each snapshot; 0 where its address was not resolved.
  std::vector<int64_t> sIx2rsrcAddrDbid;
  telemetryOfTsdb& tele;
  // The timestamp in its statement form, made once per call for the multi-row INSERT.
  SqlArg tstz;
};

// The cursor of one call.
struct ingestControl {
  size_t sIx = 0;
  size_t vIx = 0;
  int desiredBatchSize = kMaxDPsPerCopy;
  // Rows of a batch that met a stored duplicate and are still to be tried again in the smaller
  // batches of the back-off; 0 outside the back-off.
  int backOffRowsLeft = 0;

  // The most rows the next batch takes: the back-off's batches stay within its rows.
  int limit() const {
    return backOffRowsLeft > 0 ? std::min(desiredBatchSize, backOffRowsLeft) : desiredBatchSize;
  }
  // After a batch of `rows` succeeded or was given up.
  void passed(int rows) { backOffRowsLeft = std::max(backOffRowsLeft - rows, 0); }
};

// Hands the rows from the cursor on to sExec(address id, counter handle, value) until `limit`
// rows are taken or the snapshots are exhausted; answers the number taken.
template <class RowExec>
base::Result<int> batchDPs(ingestion& in, ingestControl& pic, int limit, RowExec&& sExec) {
  int batchSize = 0;
  while (pic.sIx < in.snapshots.size()) {
    const statsprovider::Snapshot& snap = in.snapshots[pic.sIx];
    if (snap.Values.empty()) {
      const int64_t n = in.tele.cntEmptySpSnapshotValues.fetch_add(1) + 1;
      Logger().Info("WEIRD: sp.ExecuteResult.Snapshots[ix].Values.len()==0",
                    plogger::Int("ix", static_cast<int64_t>(pic.sIx)),
                    plogger::Int("cntEmptySpSnapshotValues", n));
      ++pic.sIx;
      continue;
    }
    const int64_t addr = in.sIx2rsrcAddrDbid[pic.sIx];
    if (addr == 0) {
      in.tele.droppedDataPoints("copyInBatch()-1", "TROUBLING: rsrcid==0",
                                static_cast<int>(snap.Values.size() - pic.vIx), {});
      pic.vIx = 0;
      ++pic.sIx;
      continue;
    }
    for (; pic.vIx < snap.Values.size();) {
      const statsprovider::CounterValue& v = snap.Values[pic.vIx];
      ++pic.vIx;
      ++batchSize;
      if (base::Error err = sExec(addr, v.Chandle, v.Value)) {
        in.tele.droppedDataPoints("copyInBatch()-2", "stmtExec() error", 1, err);
        if (pic.vIx == snap.Values.size()) {
          pic.vIx = 0;
          ++pic.sIx;
        }
        return {batchSize, err};
      }
      if (batchSize >= limit) {
        if (pic.vIx == snap.Values.size()) {
          pic.vIx = 0;
          ++pic.sIx;
        }
        return {batchSize, {}};
      }
    }
    pic.vIx = 0;
    ++pic.sIx;
  }
  return {batchSize, {}};
}

bool isUniqueViolation(const base::Error& err) {
  if (const DbpqError* e = err.As<DbpqError>(); e && e->code == kCodeInsertUniqueConflict) {
    return true;
  }
  return SqlState(err) == "23505";
}

// The values from the cursor to the end of the call.
int valuesFrom(const std::vector<statsprovider::Snapshot>& snapshots, const ingestControl& pic) {
  int n = 0;
  for (size_t i = pic.sIx; i < snapshots.size(); ++i) {
    n += static_cast<int>(snapshots[i].Values.size());
  }
  if (pic.sIx < snapshots.size()) n -= static_cast<int>(pic.vIx);
  return n;
}

struct batchOutcome {
  int rows = 0;
  base::Error err;
  // The batch failed before batchDPs could take a row: the cursor has not moved.
  bool notStarted = false;
};

// `args` is the call's argument list: taken from the pool by the first small batch and reused
// by the others, so a call whose batches shrank to one row allocates nothing per batch.
batchOutcome smallBatch(Dbpq& db, const _tableDataRaw& table, util::PoolOfSlices<SqlArg>& pool,
                        int minDPsPerCopyIn, ingestion& in, ingestControl& pic, int limit,
                        util::PoolOfSlices<SqlArg>::Slice& args) {
  if (args == nullptr) args = pool.CheckOut();
  if (args == nullptr) {
    args = std::make_unique<std::vector<SqlArg>>();
    args->reserve(4 * static_cast<size_t>(std::max(minDPsPerCopyIn - 1, 1)));
  }
  std::vector<SqlArg>& list = *args;
  list.clear();
  auto [rows, err] =
      batchDPs(in, pic, limit, [&list, &in](int64_t addr, int64_t chandle, double value) {
        list.emplace_back(addr);
        list.emplace_back(chandle);
        list.push_back(in.tstz);
        list.emplace_back(value);
        return base::Error{};
      });
  if (rows == 0) return {0, {}, false};
  auto [n, e] = db.exec(0, table.sqlcmdInsert[static_cast<size_t>(rows)], list);
  return {rows, e, false};
}

// One COPY statement is one transaction of its own: its rows are committed together when it
// returns, or none is. Wrapping it in BEGIN and COMMIT would only add two round trips per batch.
// `early`, when set, is the copy started already.
batchOutcome bulkBatch(Dbpq& db, const _tableDataRaw& table, ingestion& in, ingestControl& pic,
                       int limit, earlyCopyIn* early) {
  batchOutcome out;
  bool started = false;
  auto produce = [&](copyInRows& rows) -> base::Error {
    started = true;
    auto [n, err] =
        batchDPs(in, pic, limit, [&rows, &in](int64_t addr, int64_t chandle, double value) {
          rows.beginRow(4);
          rows.int8(addr);
          rows.int8(chandle);
          rows.timestamptz(in.timestamp);
          rows.float8(value);
          return rows.endRow();
        });
    out.rows = n;
    return err;
  };
  out.err = early ? early->Run(produce) : copyInBinary(db, table.sqlcmdCopyIn, produce);
  out.notStarted = out.err && !started;
  return out;
}

}  // namespace

_tableDataRaw::_tableDataRaw(int minDPsPerCopyIn)
    : sqlcmdCopyIn(tableStatsData().CopyIn().Cols(tableStatsData().cols2insert()).Any() +
                   " (FORMAT binary)"),
      sqlcmdInsert(
          PrecomputeSqlInsert(tableStatsData(), std::max(kInitialInsertRows, minDPsPerCopyIn))) {}

void Tsdb::IngestSpData(base::Time timestamp, const std::vector<statsprovider::Snapshot>& snapshots,
                        bool) {
  const int numValues = statsprovider::SnapshotsNumValues(snapshots);
  if (closed_) {
    tele_.droppedDataPoints("IngestSpData()", "store closed", numValues,
                            newDbpqError(kCodeCouldNotExecQuery, ErrDbClosed()));
    return;
  }
  const partitionForTs part = tblRaw_->createPartitionIfTsCurrent(base::UnixSeconds(timestamp));
  if (!part.tsCurrent) {
    tele_.obsoleteDataPoints("IngestSpData()", timestamp, numValues);
    return;
  }
  if (part.err) {
    tele_.droppedDataPoints("IngestSpData()", "", numValues, part.err);
    return;
  }
  if (numDPsUntilEvalTsdbSize_.load() <= 0) {
    numDPsUntilEvalTsdbSize_.exchange(cfg_.numDPsPerEvalTsdbSize);
    deletePartitionIfDbTooLarge();
  }

  ingestion in{timestamp, snapshots, std::vector<int64_t>(snapshots.size()), tele_,
               SqlArg(timestamp)};
  ingestControl pic;
  const int minDPsPerCopyIn = cfg_.minDPsPerCopyIn;
  const auto smallBatchFor = [minDPsPerCopyIn](int remainingDPs, int limit) {
    return remainingDPs < minDPsPerCopyIn || limit < minDPsPerCopyIn;
  };
  // When the last call found all of its addresses in the cache, for the same partition, this one
  // most likely will too: the server then opens the first COPY while they are looked up. An
  // address that needs a statement after all drops that copy first: holding its connection
  // meanwhile could leave the statement waiting for one of a pool that has no other.
  std::optional<earlyCopyIn> early;
  if (addrsFromCacheFor_.load(std::memory_order_relaxed) == part.endExSec &&
      !smallBatchFor(numValues, pic.limit())) {
    early.emplace(*dbpq_, tblData_.sqlcmdCopyIn);
  }
  std::vector<const statsprovider::ResourceAddr*> addrs;
  addrs.reserve(snapshots.size());
  for (const statsprovider::Snapshot& snap : snapshots) addrs.push_back(&snap.Resource);
  bool neededStatements = false;
  const std::vector<base::Result<DbID>> ids =
      resolveSpRsrcAddrs(addrs, part.endExSec, [&early, &neededStatements] {
        neededStatements = true;
        early.reset();
      });
  addrsFromCacheFor_.store(neededStatements ? 0 : part.endExSec, std::memory_order_relaxed);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].value > 0) {
      in.sIx2rsrcAddrDbid[i] = ids[i].value;
      continue;
    }
    const int64_t n = tele_.errsSelectUpsertSpRsrcAddr.fetch_add(1) + 1;
    Logger().Error("SelectUpsertSpRsrcAddr() failed",
                   plogger::Int("cntErrSelectUpsertSpRsrcAddr", n), plogger::Err(ids[i].err));
  }

  int64_t ingestedDPs = 0;
  util::PoolOfSlices<SqlArg>::Slice args;
  int remainingDPs = numValues;
  while (pic.sIx < snapshots.size()) {
    const ingestControl at = pic;
    const int limit = pic.limit();
    const batchOutcome b =
        smallBatchFor(remainingDPs, limit)
            ? smallBatch(*dbpq_, tblData_, poolInsertArgs_, minDPsPerCopyIn, in, pic, limit, args)
            : bulkBatch(*dbpq_, tblData_, in, pic, limit, early ? &*early : nullptr);
    early.reset();
    if (!b.err) {
      ingestedDPs += b.rows;
      remainingDPs -= b.rows;
      pic.passed(b.rows);
      pic.desiredBatchSize = pic.backOffRowsLeft > 0 ? kMaxDPsPerBatch : kMaxDPsPerCopy;
      continue;
    }
    if (b.notStarted) {
      tele_.droppedDataPoints("IngestSpData()", "", valuesFrom(snapshots, pic), b.err);
      break;
    }
    if (isUniqueViolation(b.err) && pic.desiredBatchSize > 1) {
      tele_.cntIngestUniqueViolations.fetch_add(1);
      // A batch larger than the back-off's first size is tried again from that size; the
      // back-off's own batches shrink by four.
      const int desired = b.rows > kMaxDPsPerBatch
                              ? kMaxDPsPerBatch
                              : std::max(std::min(pic.desiredBatchSize, kMaxDPsPerBatch) / 4, 1);
      pic = at;
      if (pic.backOffRowsLeft == 0) pic.backOffRowsLeft = b.rows;
      pic.desiredBatchSize = desired;
      continue;
    }
    tele_.droppedDataPoints("IngestSpData()", "", b.rows, b.err);
    remainingDPs -= b.rows;
    pic.passed(b.rows);
  }
  poolInsertArgs_.CheckIn(std::move(args));
  tele_.cntDPsIngested.fetch_add(ingestedDPs);
  numDPsUntilEvalTsdbSize_.fetch_sub(ingestedDPs);
}

base::Error Tsdb::InsertDataPoint(const DataPoint& dp) {
  if (closed_) {
    base::Error err = newDbpqError(kCodeCouldNotExecQuery, ErrDbClosed());
    tele_.droppedDataPoints("InsertDataPoint()", "store closed", 1, err);
    return err;
  }
  const partitionForTs part = tblRaw_->createPartitionIfTsCurrent(dp.TsSec);
  if (!part.tsCurrent) {
    tele_.obsoleteDataPoints("InsertDataPoint()", base::FromUnix(dp.TsSec), 1);
    return {};
  }
  if (part.err) {
    tele_.droppedDataPoints("InsertDataPoint()", "", 1, part.err);
    return part.err;
  }
  static const std::string sqlcmd =
      "INSERT INTO stats_data AS dtr (rsrcaddr,cntred,tstz,val) VALUES ($1, $2, to_timestamp($3), "
      "$4)";
  auto [n, err] = dbpq_->exec(0, sqlcmd, {dp.RsrcAddr, dp.CntrEd, dp.TsSec, dp.Val});
  if (err) {
    tele_.droppedDataPoints("InsertDataPoint()", "db.dbpq.exec() error", 1, err);
    return err;
  }
  return {};
}

}  // namespace peldor::dbs
