/*
 * Holds or builds one SQL statement per call and runs it on the runner passed in, with the values
 * bound as arguments. The helpers that change rows also hand exec a row count to expect. The
 * readers copy the row into a local inside the callback, because a Scanner is valid only there.
 */
#include "dbs/dbpq/dbpq_table.h"

#include <algorithm>

namespace peldor::dbs {

base::Result<int64_t> update(DbpqOrTx& dbpqtx, int64_t rowsExpected, const TableModel& table,
                             std::string_view setPhrase, std::string_view where,
                             const SqlArgs& args) {
  std::string sqlcmd = table.Update().USet(setPhrase).Where(where).Any();
  return dbpqtx.exec(rowsExpected, sqlcmd, args);
}

deleteWhereResult deleteWhere(DbpqOrTx& dbpqtx, int64_t rowsExpected, const TableModel& table,
                              std::string_view where, const SqlArgs& args) {
  std::string sqlcmd = table.Delete().Where(where).Any();
  auto [count, err] = dbpqtx.exec(rowsExpected, sqlcmd, args);
  // The text is moved out only after exec has used it, so the caller gets it on failure too.
  return {count, std::move(sqlcmd), std::move(err)};
}

base::Result<int64_t> deleteByIds(DbpqOrTx& dbpqtx, const TableModel& table,
                                  std::span<const DbID> dbids) {
  if (table.colId().empty() || dbids.empty() || ContainsDbID(dbids, 0)) {
    return {0, dbpqErrBadInput()};
  }
  SqlFragment in = WhereIN(table.AcolId(), static_cast<int>(dbids.size()), 1);
  std::string sqlcmd = table.Delete().Where(in.text).Any();
  // Each listed id counts as one expected row, so the ids must be distinct: {7, 7} expects 2 rows
  // where one id matches one.
  return dbpqtx.exec(static_cast<int64_t>(dbids.size()), sqlcmd, DbIDs2interfaces(dbids));
}

base::Result<int64_t> deleteAllRows(DbpqOrTx& dbpqtx, const TableModel& table) {
  return dbpqtx.exec(-1, table.Delete().Any());
}

base::Result<bool> containsInt(DbpqOrTx& dbpqtx, const TableModel& table, std::string_view col,
                               int64_t valInt) {
  // col becomes part of the text, so it must be a column name; only valInt is bound.
  std::string sqlcmd = table.Select().Cols(col).Where(std::string(col) + "=$1").One();
  scannerInt64 s;
  base::Error err =
      dbpqtx.queryRow([&](const Scanner& row) { return s.scan(row); }, sqlcmd, {valInt});
  if (err) {
    // No row is the answer false, not a failure.
    if (IsSqlNoRows(err)) return {false, {}};
    return {false, err};
  }
  return {true, {}};
}

const TableModel& revisionHistoryTable() {
  static const TableModel* const t =
      new TableModel({.name = "revision_history",
                      .colId = "id",
                      .cols2insert = "revision,comment,created_ts,json_etc"});
  return *t;
}

base::Result<std::string> getCurrentRevision(DbpqOrTx& dbpqtx, const base::Context& ctx) {
  // MAX(id) over an empty table is NULL, and id = NULL matches nothing, hence the no-rows error.
  static const std::string sqlcmd =
      "SELECT t.id,t.revision,t.comment,t.created_ts,t.json_etc FROM revision_history t WHERE "
      "id = (SELECT MAX(id) FROM revision_history t)";
  RevisionInfo ri;
  base::Error err = dbpqtx.queryRow(
      ctx,
      [&](const Scanner& row) {
        // The order follows the select list, not RevisionInfo, which has CreatedAt before Comment.
        return row.Scan(&ri.Id, &ri.Revision, &ri.Comment, &ri.CreatedAt, &ri.JsonEtc);
      },
      sqlcmd);
  return {err ? "" : ri.Revision, err};
}

base::Error scannerInt64s::scan(const Scanner& row) {
  int64_t v = 0;
  if (base::Error err = row.Scan(&v)) return err;
  vals.push_back(v);
  return {};
}

void scannerInt64s::sort() { std::sort(vals.begin(), vals.end()); }

}  // namespace peldor::dbs
