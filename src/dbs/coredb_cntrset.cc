// The counter-set operations of CoreDB. Each is one statement; none looks at a feature switch.
#include <vector>

#include "dbs/coredb.h"
#include "dbs/coredb_tables.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"

namespace peldor::dbs {
namespace {

// Ends before any WHERE or ORDER BY, because the callers append their own clause to a copy.
const std::string& selectCounterSetsSql() {
  static const std::string* const sql = new std::string(counterSetTable().Select().Cols("*").Any());
  return *sql;
}

// The destinations follow the table's column order: id, counters, memo. On an error cntrset may be
// partly filled and must not be used.
base::Error scanCounterSet(const Scanner& row, CounterSet& cntrset) {
  std::string counters;
  if (base::Error err = row.Scan(&cntrset.Id, &counters, &cntrset.Memo)) return err;
  cntrset.Counters = counterSetCountersFromJSON(counters);
  return {};
}

}  // namespace

// Placeholders are $1 for the counters, $2 for the memo and $3 for the marker. A conflict changes
// nothing but devnull in the stored row, so its memo stays. cntrset.Id is set only when a new row
// was made.
base::Result<DbID> CoreDB::InsertCounterSet(CounterSet& cntrset) {
  static const std::string* const sqlcmd = new std::string(counterSetTable()
                                                               .InsertOrSet()
                                                               .Cols2insertValsExpr(1)
                                                               .USet(USetPhrase({"devnull"}, 3))
                                                               .Returning("id,devnull"));
  const int64_t marker = drawDevnullMarker();
  idDevnull returned;
  base::Error err =
      dbpq_->queryRow([&](const Scanner& row) { return returned.scan(row); }, *sqlcmd,
                      {counterSetCountersJSON(cntrset.Counters), cntrset.Memo, marker});
  if (err) return {0, err};
  // The marker comes back only if the conflict branch wrote it, so the id belongs to a set stored
  // earlier. It is returned beside the error for the caller to use.
  if (returned.devnull == marker) {
    tele_.cntConflictCntrSets.fetch_add(1);
    Logger().Warn("Conflicting Counter Set ID returned. No new Counter Set was inserted.");
    return {returned.id, newDbpqError(kCodeInsertUniqueConflict, {}, *sqlcmd)};
  }
  cntrset.Id = returned.id;
  return {returned.id, {}};
}

// Exactly one row must change; an unknown id is reported as row id not present. Id 0 is refused
// without a statement.
base::Error CoreDB::UpdateCounterSet(const CounterSet& cntrset) {
  if (cntrset.Id == 0) return dbpqErrBadInput();
  auto [n, err] = update(*dbpq_, 1, counterSetTable(), USetPhrase({"counters", "memo"}, 2), "id=$1",
                         {cntrset.Id, counterSetCountersJSON(cntrset.Counters), cntrset.Memo});
  return rowCountAsRowIdNotPresent(err);
}

base::Result<CounterSet> CoreDB::GetCounterSetByID(DbID id) {
  if (id == 0) return {{}, dbpqErrBadInput()};
  CounterSet cntrset;
  // A missing row is an error from queryRow, so an empty set is never returned as if it had been
  // found.
  base::Error err =
      dbpq_->queryRow([&](const Scanner& row) { return scanCounterSet(row, cntrset); },
                      selectCounterSetsSql() + " WHERE id=$1", {id});
  if (err) return {{}, err};
  return {std::move(cntrset), {}};
}

base::Result<std::vector<CounterSet>> CoreDB::GetCounterSets() {
  std::vector<CounterSet> sets;
  base::Error err = dbpq_->query(
      [&](const Scanner& row) {
        CounterSet cntrset;
        base::Error e = scanCounterSet(row, cntrset);
        // A row that fails to scan is not kept, and its error ends up discarding the sets read so
        // far.
        if (!e) sets.push_back(std::move(cntrset));
        return e;
      },
      selectCounterSetsSql() + " ORDER BY id");
  if (err) return {{}, err};
  return {std::move(sets), {}};
}

// An id of 0 and an id without a row are both errors, whereas DeleteAllCounterSets accepts an
// empty table and returns 0.
base::Result<int64_t> CoreDB::DeleteCounterSetByID(DbID id) {
  const DbID ids[] = {id};
  return deleteByIds(*dbpq_, counterSetTable(), ids);
}

base::Result<int64_t> CoreDB::DeleteAllCounterSets() {
  return deleteAllRows(*dbpq_, counterSetTable());
}

}  // namespace peldor::dbs
