/*
 * Stores, finds and deletes the summary of a query in a provider, with at most one row per pair of
 * provider and query id. Writing is an upsert on that pair, so repeating it replaces the row and
 * keeps its id. Select and delete share whereClause, which builds the condition and its arguments
 * together, and an absent filter widens the match up to the whole table. Seconds are turned into
 * milliseconds on writing and back on reading.
 */
#include "dbs/sttdb_prvdr_qsmry.h"

#include <fmt/format.h>

#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/sttdb.h"

namespace peldor::dbs {

base::Error scanPrvdrQrySmry(const Scanner& row, PrvdrQrySmry& s) {
  int64_t intervalMillis = 0;
  std::vector<int64_t> specIds;
  base::Error err = row.Scan(&s.Id, &s.ProviderId, &s.QueryId, &intervalMillis, &s.Hash, &specIds);
  s.IntervalSecs = intervalMillis / 1000;
  // The list is set after each read, so an absent list that was stored as empty comes back as
  // present and empty.
  s.AcqSpecIds = std::move(specIds);
  return err;
}

tblPrvdrQrySmryModel::tblPrvdrQrySmryModel()
    : TableModel({.name = "provider_query_summary",
                  .alias = "prvdrqsmry",
                  .colId = "id",
                  .cols2insert = "provider_id,query_id,interval_millis,hash,acqSpecIDs",
                  .colsUnique = "provider_id,query_id"}) {}

// The first placeholder is fixed as $1, so args must be empty on entry. The second takes its
// number from args.size() after the append: $2 with both filters, $1 with the query id alone.
std::string tblPrvdrQrySmryModel::whereClause(DbID providerId, std::string_view queryId,
                                              SqlArgs& args) const {
  std::string where;
  if (providerId != 0) {
    args.emplace_back(providerId);
    where = "provider_id=$1";
  }
  if (!queryId.empty()) {
    args.emplace_back(queryId);
    if (!where.empty()) where += " AND ";
    where += fmt::format("query_id=${}", args.size());
  }
  return where;
}

const tblPrvdrQrySmryModel& tblPrvdrQrySmry() {
  static const tblPrvdrQrySmryModel* const t = new tblPrvdrQrySmryModel();
  return *t;
}

// A record that already has an id is refused, so a caller reusing one must reset Id to 0 first. On
// failure Id is 0 again.
base::Result<DbID> StateDB::UpsertPrvdrQsmry(PrvdrQrySmry* s) {
  if (s == nullptr || s->Id != 0 || s->ProviderId == 0 || s->QueryId.empty() ||
      s->IntervalSecs == 0) {
    return {0, dbpqErrBadInput()};
  }
  const tblPrvdrQrySmryModel& t = tblPrvdrQrySmry();
  static const std::string sqlcmd =
      t.Insert()
          .Cols2insertValsExpr(1)
          .OnConflict(t.colsUnique())
          .USet(USetPhrase({"provider_id", "query_id", "interval_millis", "hash", "acqSpecIDs"}, 1))
          .Returning("id");
  scannerInt64 id;
  base::Error err =
      dbpq_->queryRow([&](const Scanner& row) { return id.scan(row); }, sqlcmd,
                      {s->ProviderId, s->QueryId, s->IntervalSecs * 1000, s->Hash,
                       s->AcqSpecIds.value_or(std::vector<int64_t>{})});
  s->Id = err ? 0 : id.val;
  return {s->Id, err};
}

base::Result<std::vector<PrvdrQrySmry>> StateDB::SelectPrvdrQsmry(DbID providerId,
                                                                  std::string_view queryId) {
  const tblPrvdrQrySmryModel& t = tblPrvdrQrySmry();
  SqlArgs args;
  // Not static, unlike the fixed statements, because the text depends on which filters are given.
  const std::string sqlcmd =
      t.Select().Cols(t.cols2getAliased()).Where(t.whereClause(providerId, queryId, args)).Any();
  std::vector<PrvdrQrySmry> smrys;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        PrvdrQrySmry s;
        base::Error e = scanPrvdrQrySmry(row, s);
        smrys.push_back(std::move(s));
        return e;
      },
      sqlcmd, args);
  if (err) return {{}, err};
  return {std::move(smrys), {}};
}

base::Error StateDB::DeletePrvdrQsmry(DbID providerId, std::string_view queryId) {
  const tblPrvdrQrySmryModel& t = tblPrvdrQrySmry();
  SqlArgs args;
  // Built before the exec call because whereClause fills args, and C++ does not fix the order in
  // which call arguments are evaluated.
  const std::string where = t.whereClause(providerId, queryId, args);
  return dbpq_->exec(-1, t.Delete().Where(where).Any(), args).err;
}

}  // namespace peldor::dbs
