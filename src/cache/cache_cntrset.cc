/*
 * Saves lists of counters with a memo in the counter_set table and reads them back. The list is
 * turned into JSON text, and that text alone decides whether a set is already stored: inserting
 * the same list again returns the existing row's id with a conflict error. The insert and the
 * lookup after a conflict run in one transaction, and reads pass each row through scanCounterSet.
 */
#include <utility>

#include "cache/cache.h"
#include "cache/logger.h"
#include "cache/sqlite_error.h"
#include "cache/statements.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

using dbs::DbID;

const std::string kInsertSetWithoutId = "INSERT INTO counter_set (counters, memo) VALUES (?, ?)";
const std::string kInsertSetWithId =
    "INSERT INTO counter_set (counters, memo, id) VALUES (?, ?, ?)";
const std::string kSelectSetConflict = "SELECT id FROM counter_set WHERE counters = ?";

base::Error scanCounterSet(const Scanner& row, dbs::CounterSet& set) {
  std::string counters;
  if (base::Error err = row.Scan(&set.Id, &counters, &set.Memo)) return err;
  // A stored list that does not decode cannot have been written by the cache.
  set.Counters = dbs::counterSetCountersFromJSON(counters);
  return {};
}

}  // namespace

// Changes cntrset.Id only on success. The memo takes no part in the conflict, so the same list
// with another memo yields the first row's id, while [a, b] and [b, a] are different lists because
// their JSON differs.
base::Result<DbID> Cache::InsertCounterSet(dbs::CounterSet& cntrset) {
  const std::string counters = dbs::counterSetCountersJSON(cntrset.Counters);
  Args args{counters, cntrset.Memo};
  if (keepCallerIds_) args.emplace_back(cntrset.Id);
  DbID id = 0;
  base::Error err = xactFunc(*coreDB_, [&](CacheTx& tx) -> base::Error {
    auto [newId, insErr] =
        insertRow(tx, keepCallerIds_ ? kInsertSetWithId : kInsertSetWithoutId, args);
    if (isUniqueConflict(insErr)) {
      scannerInt64 existing;
      if (base::Error lookErr = queryRow(tx, [&](const Scanner& row) { return existing.scan(row); },
                                         kSelectSetConflict, {counters})) {
        return lookErr;
      }
      Loggers().Logger().Warn("Conflicting row ID will be returned, no new counterset is inserted");
      // Set before the error is returned, so the caller receives both; a failed lookup above
      // leaves it at 0.
      id = existing.val;
      return newSqliteError(kCodeInsertUniqueConflict, insErr);
    }
    if (insErr) return insErr;
    id = newId;
    return {};
  });
  if (!err) cntrset.Id = id;
  return {id, err};
}

base::Result<dbs::CounterSet> Cache::GetCounterSetByID(DbID id) {
  // Refused before the database is touched, so 0 gives a bad-input error and not the no-rows error
  // of an unknown id.
  if (id == 0) return {{}, sqliteErrBadInput()};
  dbs::CounterSet set;
  base::Error err = queryRow(*coreDB_, [&](const Scanner& row) { return scanCounterSet(row, set); },
                             "SELECT id, counters, memo FROM counter_set WHERE id = ?", {id});
  if (err) return {{}, err};
  return {std::move(set), {}};
}

base::Result<std::vector<dbs::CounterSet>> Cache::GetCounterSets() {
  std::vector<dbs::CounterSet> sets;
  base::Error err = query(*coreDB_,
                          [&](const Scanner& row) {
                            dbs::CounterSet set;
                            base::Error e = scanCounterSet(row, set);
                            if (!e) sets.push_back(std::move(set));
                            return e;
                          },
                          "SELECT id, counters, memo FROM counter_set ORDER by id", {});
  // One failing row discards the sets already read.
  if (err) return {{}, err};
  return {std::move(sets), {}};
}

base::Result<int64_t> Cache::DeleteAllCounterSets() {
  auto [count, err] = exec(*coreDB_, -1, "DELETE FROM counter_set", {});
  if (err)
    Loggers().Logger().Error("Error while deleting all counterSets", plogger::NamedErr("err", err));
  return {count, err};
}

base::Error Cache::UpdateCounterSet(const dbs::CounterSet&) { return {}; }

base::Result<int64_t> Cache::DeleteCounterSetByID(DbID) { return {0, {}}; }

}  // namespace peldor::cache
