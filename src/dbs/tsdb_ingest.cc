#include "dbs/tsdb_ingest.h"

#include <algorithm>
#include <memory>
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
  int desiredBatchSize = kMaxDPsPerBatch;
};

// Hands the rows from the cursor on to sExec(address id, counter handle, value) until
// desiredBatchSize rows are taken or the snapshots are exhausted; answers the number taken.
template <class RowExec>
base::Result<int> batchDPs(ingestion& in, ingestControl& pic, RowExec&& sExec) {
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
      if (batchSize >= pic.desiredBatchSize) {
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
                        int minDPsPerCopyIn, ingestion& in, ingestControl& pic,
                        util::PoolOfSlices<SqlArg>::Slice& args) {
  if (args == nullptr) args = pool.CheckOut();
  if (args == nullptr) {
    args = std::make_unique<std::vector<SqlArg>>();
    args->reserve(4 * static_cast<size_t>(std::max(minDPsPerCopyIn - 1, 1)));
  }
  std::vector<SqlArg>& list = *args;
  list.clear();
  auto [rows, err] = batchDPs(in, pic, [&list, &in](int64_t addr, int64_t chandle, double value) {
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

// One COPY statement outside a transaction block is a transaction of its own: its rows are
// committed together when it returns, or none is. Wrapping it in BEGIN and COMMIT would only add
// two round trips per batch. The rows are encoded from the snapshots straight into the copy's
// send buffer.
batchOutcome bulkBatch(Dbpq& db, const _tableDataRaw& table, ingestion& in, ingestControl& pic) {
  batchOutcome out;
  bool started = false;
  out.err = copyInBinary(db, table.sqlcmdCopyIn, [&](copyInRows& rows) -> base::Error {
    started = true;
    auto [n, err] = batchDPs(in, pic, [&rows, &in](int64_t addr, int64_t chandle, double value) {
      rows.beginRow(4);
      rows.int8(addr);
      rows.int8(chandle);
      rows.timestamptz(in.timestamp);
      rows.float8(value);
      return rows.endRow();
    });
    out.rows = n;
    return err;
  });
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
  for (size_t i = 0; i < snapshots.size(); ++i) {
    auto [id, err] = selectUpsertSpRsrcAddr(snapshots[i].Resource, part.endExSec);
    if (id > 0) {
      in.sIx2rsrcAddrDbid[i] = id;
      continue;
    }
    const int64_t n = tele_.errsSelectUpsertSpRsrcAddr.fetch_add(1) + 1;
    Logger().Error("SelectUpsertSpRsrcAddr() failed",
                   plogger::Int("cntErrSelectUpsertSpRsrcAddr", n), plogger::Err(err));
  }

  int64_t ingestedDPs = 0;
  util::PoolOfSlices<SqlArg>::Slice args;
  ingestControl pic;
  const int minDPsPerCopyIn = cfg_.minDPsPerCopyIn;
  int remainingDPs = numValues;
  while (pic.sIx < snapshots.size()) {
    const ingestControl at = pic;
    const batchOutcome b =
        remainingDPs < minDPsPerCopyIn || pic.desiredBatchSize < minDPsPerCopyIn
            ? smallBatch(*dbpq_, tblData_, poolInsertArgs_, minDPsPerCopyIn, in, pic, args)
            : bulkBatch(*dbpq_, tblData_, in, pic);
    if (!b.err) {
      ingestedDPs += b.rows;
      remainingDPs -= b.rows;
      pic.desiredBatchSize = kMaxDPsPerBatch;
      continue;
    }
    if (b.notStarted) {
      tele_.droppedDataPoints("IngestSpData()", "", valuesFrom(snapshots, pic), b.err);
      break;
    }
    if (isUniqueViolation(b.err) && pic.desiredBatchSize > 1) {
      // Nothing of the batch was stored: the same rows again, in smaller batches.
      tele_.cntIngestUniqueViolations.fetch_add(1);
      const int desired = std::max(pic.desiredBatchSize / 4, 1);
      pic = at;
      pic.desiredBatchSize = desired;
      continue;
    }
    tele_.droppedDataPoints("IngestSpData()", "", b.rows, b.err);
    remainingDPs -= b.rows;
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
