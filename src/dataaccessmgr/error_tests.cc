/*
 * Sorts store errors into kinds that callers can act on. Three tests first look for a SqliteError
 * in the error and hand it to the cache's rules; anything else, plain and empty errors included,
 * goes to the relational rules. The transient test checks the causes common to both stores before
 * it splits the same way.
 */
#include "dataaccessmgr/error_tests.h"

#include <array>
#include <string>
#include <string_view>

#include "base/sync/context.h"
#include "cache/sqlite_error.h"
#include "dbs/dbpq/dbpq_error.h"

namespace peldor::dataaccessmgr {
namespace {

// SQLite's primary result codes, the low byte of its extended ones.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteIoErr = 10;

bool isTransientSqlState(std::string_view sqlstate) {
  static constexpr std::array<std::string_view, 5> kClasses = {"08", "40", "53", "57", "58"};
  // Only a full five-character code is matched on its first two characters: 40P01 begins with 40
  // and passes, 23505 fits no class.
  if (sqlstate.size() != 5) return false;
  for (std::string_view c : kClasses) {
    if (sqlstate.starts_with(c)) return true;
  }
  return false;
}

}  // namespace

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
  // Without a DbpqError there is no code to read, so the null check comes first and the answer is
  // no.
  return e != nullptr &&
         (e->code == dbs::kCodeInsertUniqueConflict || dbs::SqlState(err) == "23505");
}

bool IsTransientStoreFailure(const base::Error& err) {
  if (!err) return false;
  // Checked before the split by store, because either store's error can wrap a cancellation or a
  // time-out.
  if (err.Is(base::Canceled) || err.Is(base::DeadlineExceeded) || err.Is(cache::errDbClosed()) ||
      err.Is(dbs::ErrDbClosed())) {
    return true;
  }
  if (err.As<cache::SqliteError>() != nullptr) {
    // For example, 517 is 2 * 256 + 5, so the mask leaves 5, which is busy.
    const int primary = cache::sqliteCode(err) & 0xff;
    return primary == kSqliteBusy || primary == kSqliteLocked || primary == kSqliteIoErr;
  }
  return dbs::IsConnectionFailure(err) || isTransientSqlState(dbs::SqlState(err));
}

}  // namespace peldor::dataaccessmgr
