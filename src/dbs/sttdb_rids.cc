/*
 * Stores resource id schemas, each a row holding an array of definition ids, and finds them again
 * from the definitions themselves. An upsert first makes sure that the definitions exist, then
 * stores their ids in ascending order, and the lookup builds its array in the same order. This
 * shared sorting is what lets equal sets of definitions meet in one schema row, whatever order the
 * caller lists them in.
 */
#include "dbs/sttdb_rids.h"

#include <fmt/format.h>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/sttdb.h"
#include "plogger/field.h"

namespace peldor::dbs {

base::Error scanRsrcIdDef(const Scanner& row, RsrcIdDef& def) {
  std::string rsrcType;
  base::Error err = row.Scan(&def.Id, &def.Key, &rsrcType, &def.QueryOps, &def.Parent);
  def.RsrcType = pcommon::RsrcType(std::move(rsrcType));
  return err;
}

tableRsrcIdDefModel::tableRsrcIdDefModel()
    : TableModel({.name = "rsrc_id_def",
                  .alias = "rd",
                  .colId = "id",
                  .cols2insert = "key_,type_,query_ops,parent",
                  .colsUnique = "key_,type_,query_ops,parent"}),
      cols_{"key_", "type_", "query_ops", "parent"} {}

// Appends four values per definition, one definition after the other; the lookup and the insert
// both count on this layout.
SqlArgs tableRsrcIdDefModel::genArgs(
    const std::vector<statsprovider::ResourceIDDef>& riddefs) const {
  SqlArgs args;
  args.reserve(riddefs.size() * 4);
  for (const statsprovider::ResourceIDDef& def : riddefs) {
    args.emplace_back(def.Key);
    args.emplace_back(def.TypeInfo.Type.str());
    args.emplace_back(def.QueryOptions.str());
    args.emplace_back(def.Parent);
  }
  return args;
}

const tableRsrcIdDefModel& tableRsrcIdDef() {
  static const tableRsrcIdDefModel* const t = new tableRsrcIdDefModel();
  return *t;
}

const TableModel& tableRids() {
  static const TableModel* const t = new TableModel({.name = "rsrc_id_schema",
                                                     .alias = "rs",
                                                     .colId = "id",
                                                     .cols2insert = "rsrc_id_defs",
                                                     .colsUnique = "rsrc_id_defs"});
  return *t;
}

// For two definitions the conditions use $1 to $8 and the length is $9. The length matters when a
// definition is not stored: with ids {3} found for two definitions, the array would equal the
// schema {3}, but its length 1 is not 2. A definition given twice finds no schema either, as its
// row is selected once.
std::string sqlGetRidsId(int n) {
  const tableRsrcIdDefModel& rd = tableRsrcIdDef();
  const SqlFragment dnf = WhereDNF(rd.cols(), n, 1);
  const std::string inner = rd.Select().Cols("id").Where(dnf.text).OrderBy({"id"}).Array();
  return tableRids()
      .Select()
      .Cols("id")
      .Where(fmt::format("ARRAY_LENGTH(rsrc_id_defs,1)=${}", dnf.nextArgN))
      .Where("rsrc_id_defs=(" + inner + ")")
      .Any();
}

base::Result<DbID> getRidsId(DbpqOrTx& dbtx,
                             const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  if (riddefs.empty()) return {0, dbpqErrBadInput()};
  const int n = static_cast<int>(riddefs.size());
  SqlArgs args = tableRsrcIdDef().genArgs(riddefs);
  // The count must come last, as its placeholder follows those of the definitions.
  args.emplace_back(n);
  scannerInt64 id;
  base::Error err =
      dbtx.queryRow([&](const Scanner& row) { return id.scan(row); }, sqlGetRidsId(n), args);
  if (err) return {0, err};
  return {id.val, {}};
}

// Works in two statements, so a caller that needs both or neither passes a transaction.
base::Result<DbID> upsertRids(DbpqOrTx& dbtx,
                              const std::vector<statsprovider::ResourceIDDef>& riddefs) {
  if (riddefs.empty()) return {0, dbpqErrBadInput()};
  const tableRsrcIdDefModel& rd = tableRsrcIdDef();
  const std::string sqlDefs =
      rd.InsertOrSet().Cols2insertValsExpr(static_cast<int>(riddefs.size())).Returning("id");
  scannerInt64s int64s;
  base::Error err = dbtx.query([&](const Scanner& row) { return int64s.scan(row); }, sqlDefs,
                               rd.genArgs(riddefs));
  // One id per definition is required, those already stored included; storing fewer would create a
  // schema for a different set.
  if (err || int64s.vals.size() != riddefs.size()) {
    Logger().Error("upsertRids() issue !!!",
                   plogger::Int("len(int64s.vals)", static_cast<int64_t>(int64s.vals.size())),
                   plogger::Int("lenRiddefs", static_cast<int64_t>(riddefs.size())),
                   plogger::Err(err));
    if (err) return {0, err};
    return {0, newDbpqError(kCodeRowIdNotPresent, {}, sqlDefs)};
  }
  // Returned ids such as 7, 3 become 3, 7. Unsorted, the array would miss the unique match and the
  // lookup's ordered array.
  int64s.sort();
  const std::string sqlRids = tableRids().InsertOrSet().Cols2insertValsExpr(1).Returning("id");
  scannerInt64 id;
  err = dbtx.queryRow([&](const Scanner& row) { return id.scan(row); }, sqlRids, {int64s.vals});
  return {id.val, err};
}

// The definitions come in no fixed order. An unknown id gives an empty list without an error,
// while 0 is refused.
base::Result<std::vector<RsrcIdDef>> StateDB::GetRidsById(DbID ridsId) {
  if (ridsId == 0) return {{}, dbpqErrBadInput()};
  static const std::string sqlcmd =
      tableRsrcIdDef()
          .Select()
          .Cols("rd.id,rd.key_,rd.type_,rd.query_ops,rd.parent")
          .Where("rd.id IN (" +
                 tableRids().Select().Cols("UNNEST(rsrc_id_defs)").Where("rs.id=$1").Any() + ")")
          .Any();
  std::vector<RsrcIdDef> defs;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        RsrcIdDef def;
        base::Error e = scanRsrcIdDef(row, def);
        defs.push_back(std::move(def));
        return e;
      },
      sqlcmd, {ridsId});
  if (err) return {{}, err};
  return {std::move(defs), {}};
}

}  // namespace peldor::dbs
