// Generic table helpers on a table model (sql_builder.h), the read of the schema revision and
// the small row scanners the stores share. Each helper takes a DbpqOrTx first, so it runs on the
// pool or inside a transaction, and fails the way its runner does (dbpq.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/dbpq/common.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/sql_builder.h"

namespace peldor::dbs {

// UPDATE [table] SET [setPhrase] WHERE [where], run by exec with rowsExpected.
base::Result<int64_t> update(DbpqOrTx& dbpqtx, int64_t rowsExpected, const TableModel& table,
                             std::string_view setPhrase, std::string_view where,
                             const SqlArgs& args = {});

struct deleteWhereResult {
  int64_t count = 0;
  std::string sqlcmd;
  base::Error err;
};
// DELETE FROM [table] [alias] WHERE [where], run by exec with rowsExpected.
deleteWhereResult deleteWhere(DbpqOrTx& dbpqtx, int64_t rowsExpected, const TableModel& table,
                              std::string_view where, const SqlArgs& args = {});

// Deletes the rows with these ids, all of which must exist. A model without an id column, an
// empty list or the id 0 is refused with dbpqErrBadInput() before any statement runs.
base::Result<int64_t> deleteByIds(DbpqOrTx& dbpqtx, const TableModel& table,
                                  std::span<const DbID> dbids);

// Deletes every row; returns how many.
base::Result<int64_t> deleteAllRows(DbpqOrTx& dbpqtx, const TableModel& table);

// Whether a row has valInt in column col.
base::Result<bool> containsInt(DbpqOrTx& dbpqtx, const TableModel& table, std::string_view col,
                               int64_t valInt);

// A row of revision_history.
struct RevisionInfo {
  int64_t Id = 0;
  std::string Revision;
  base::Time CreatedAt{};
  std::string Comment;
  std::string JsonEtc;
};

// The model of revision_history (no alias of its own, so "t").
const TableModel& revisionHistoryTable();

// The revision of the newest row of revision_history; an empty table is the no-rows error.
base::Result<std::string> getCurrentRevision(
    DbpqOrTx& dbpqtx, const base::Context& ctx = base::Context::Background());

// Row scanners: a record and the callback that fills it from a row.
struct scannerInt64 {
  int64_t val = 0;
  base::Error scan(const Scanner& row) { return row.Scan(&val); }
};

struct scannerInt64s {
  std::vector<int64_t> vals;
  base::Error scan(const Scanner& row);
  void sort();
};

// The id and the devnull marker returned by an upsert.
struct idDevnull {
  int64_t id = 0;
  int64_t devnull = 0;
  base::Error scan(const Scanner& row) { return row.Scan(&id, &devnull); }
};

// An id and "updated" or "inserted".
struct idOpstatus {
  int64_t id = 0;
  std::string opstatus;
  base::Error scan(const Scanner& row) { return row.Scan(&id, &opstatus); }
};

}  // namespace peldor::dbs
