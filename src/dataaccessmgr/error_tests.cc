#include "dataaccessmgr/error_tests.h"

#include "cache/sqlite_error.h"
#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dataaccessmgr {

bool IsSqlNoRows(const base::Error& err) {
  if (err.As<cache::SqliteError>() != nullptr) return cache::IsSqlNoRows(err);
  return dbs::IsSqlNoRows(err);
}

bool IsRowsAffectedUnexpectedErr(const base::Error& err) {
  if (err.As<cache::SqliteError>() != nullptr) {
    return cache::isSqliteErrorErr(err, dbs::kRowsAffectedUnexpectedText);
  }
  return dbs::isDbpqErrorErr(err, dbs::kRowsAffectedUnexpectedText);
}

bool IsUniqueConflict(const base::Error& err) {
  if (err.As<cache::SqliteError>() != nullptr) return cache::isUniqueConflict(err);
  const dbs::DbpqError* e = err.As<dbs::DbpqError>();
  return e != nullptr &&
         (e->code == dbs::kCodeInsertUniqueConflict || dbs::SqlState(err) == "23505");
}

}  // namespace peldor::dataaccessmgr
