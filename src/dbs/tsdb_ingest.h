// Writing samples into the time-series store: one provider execute result at a time
// (Tsdb::IngestSpData) or one sample under a known address (Tsdb::InsertDataPoint); the
// statements they use.
//
// Every value of every snapshot of a call becomes one row of stats_data (rsrcaddr = the
// snapshot's address id, cntred = the value's counter handle, tstz = the call's timestamp, val =
// the value). A call's rows go by one binary COPY statement per batch (up to kMaxDPsPerCopy rows),
// which commits its rows as one transaction of its own, or, when fewer rows than
// minDPsPerCopyIn are left or the batch has shrunk below it, by one multi-row INSERT whose text
// is precomputed per row count. A call returns once its rows are committed. Only a batch that meets
// a stored duplicate is tried again, over its own rows, in smaller batches (128, 32, 8, 2, 1), so
// exactly the duplicates are dropped; then the call goes on in large batches.
//
// Failures never reach the caller of IngestSpData: each sample not stored is counted as
// obsolete ("tsdb.DPs.obsolete") or dropped ("tsdb.DPs.dropped") and logged at debug level.
//
// Threads: any number of calls may run at once, beside the partition-drop task.
#pragma once

#include <string>
#include <vector>

#include "dbs/dbpq/sql_builder.h"
#include "dbs/tsdb_table.h"

namespace peldor::dbs {

// The most rows one batch takes.
inline constexpr int kMaxDPsPerCopy = 65536;
// The first batch size of the back-off over the rows of a batch that met a stored duplicate.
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
