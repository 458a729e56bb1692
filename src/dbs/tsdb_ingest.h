// Writing samples into the time-series store: one provider execute result at a time
// (Tsdb::IngestSpData) or one sample under a known address (Tsdb::InsertDataPoint); the
// statements they use.
//
// Every value of every snapshot of a call becomes one row of stats_data (rsrcaddr = the
// snapshot's address id, cntred = the value's counter handle, tstz = the call's timestamp, val =
// the value). Each snapshot's address is resolved on its own, so an address that cannot be
// resolved drops only its snapshot's values. A call's rows go in batches of at most
// kMaxDPsPerBatch, one after the other: each by one binary COPY statement, which the server runs
// as a transaction of its own (the batch's rows are committed together, or none is), or, when
// fewer rows than minDPsPerCopyIn are left or the batch has shrunk below it, by one multi-row
// INSERT whose text is precomputed per row count. A batch that meets a stored duplicate is tried
// again over the same rows in batches of 32, 8, 2 and 1, so only the duplicates are dropped; any
// other failure drops that batch alone and the call goes on with the next. The batch size is back
// at kMaxDPsPerBatch after each batch that succeeds. A call returns once its rows are committed.
//
// Failures never reach the caller of IngestSpData: each sample not stored is counted as
// obsolete ("tsdb.DPs.obsolete") or dropped ("tsdb.DPs.dropped") and logged at debug level.
//
// Connections: a call holds at most one connection of the store's pool at a time, and none while
// it waits for the address cache's lock, so it never waits for one it holds itself, whatever the
// pool's size, and never keeps one from a task that holds that lock. Making a partition, the size
// check, each address lookup and end update, each multi-row INSERT and each COPY take a
// connection for their statement and hand it back; an address's creation holds one for its
// transaction. The addresses are all resolved before the first batch starts.
//
// Threads: any number of calls may run at once, beside the partition-drop task.
#pragma once

#include <string>
#include <vector>

#include "dbs/dbpq/sql_builder.h"
#include "dbs/tsdb_table.h"

namespace peldor::dbs {

// The most rows one batch takes, and the first size of the back-off over a batch that met a
// stored duplicate: 128, 32, 8, 2, 1.
inline constexpr int kMaxDPsPerBatch = 128;

// stats_data with the statements of the ingestion, made once per store when it opens.
class _tableDataRaw {
 public:
  // Precomputes the INSERT of every row count up to minDPsPerCopyIn.
  explicit _tableDataRaw(int minDPsPerCopyIn);
  _tableDataRaw(const _tableDataRaw&) = delete;
  _tableDataRaw& operator=(const _tableDataRaw&) = delete;

  const TableModel& model() const { return tableStatsData(); }
  const std::string colRsrcAddr = "rsrcaddr";
  const std::string colCntrEd = "cntred";
  const std::string colTstz = "tstz";
  const std::string colVal = "val";
  // COPY stats_data (rsrcaddr,cntred,tstz,val) FROM STDIN (FORMAT binary): the server then
  // parses no text, most of a COPY's work for these columns.
  const std::string sqlcmdCopyIn;
  // Entry n inserts n rows; entry 0 is empty. Holds entries 0..5 at least, and 0..minDPsPerCopyIn.
  const std::vector<std::string> sqlcmdInsert;
};

}  // namespace peldor::dbs
