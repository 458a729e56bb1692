/*
 * Builds the cache's errors and classifies them. A failure of SQLite becomes an error with a
 * SqliteDriverError payload, and newSqliteError wraps it with a code and the statement; the tests
 * then find these payloads with As and compare codes or texts. The fixed errors are created on
 * first use and shared from then on.
 */
#include "cache/sqlite_error.h"

#include <utility>

#include "dbs/dbpq/dbpq_error.h"

namespace peldor::cache {

base::Error newSqliteDriverError(int extendedCode, std::string message) {
  std::string text = message;
  return base::Error::WithPayload(std::move(text),
                                  SqliteDriverError{extendedCode, std::move(message)});
}

const base::Error& errNoRows() {
  // Allocated and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static const base::Error* const e =
      new base::Error(base::Error::New(std::string(dbs::kSqlNoRowsText)));
  return *e;
}

const base::Error& errRowsAffectedUnexpected() {
  static const base::Error* const e =
      new base::Error(base::Error::New(std::string(dbs::kRowsAffectedUnexpectedText)));
  return *e;
}

const base::Error& errDbClosed() {
  static const base::Error* const e = new base::Error(base::Error::New("sql: database is closed"));
  return *e;
}

std::string SqliteError::Error() const { return "SqliteError: " + code + ": " + safeErrError(err); }

std::string SqliteError::String() const {
  return "SqliteError: e.Code=" + code + "  e.sqlcmd=" + sqlcmd +
         "  e.Err.Error()=" + safeErrError(err);
}

base::Error newSqliteError(std::string_view code, base::Error err, std::string sqlcmd) {
  SqliteError e{std::string(code), err, std::move(sqlcmd)};
  // The text is taken before e is moved from. The cause is held twice, in the payload and in the
  // chain, so both e->err and a walk along the chain reach it.
  std::string text = e.Error();
  return base::Error::WithPayload(std::move(text), std::move(e), std::move(err));
}

const base::Error& sqliteErrBadInput() {
  static const base::Error* const e =
      new base::Error(newSqliteError(kCodeBadInput, base::Error::New("")));
  return *e;
}

const base::Error& sqliteErrRowIDNotPresent() {
  static const base::Error* const e =
      new base::Error(newSqliteError(kCodeRowIdNotPresent, base::Error::New("")));
  return *e;
}

std::string safeErrError(const base::Error& err) { return err ? err.Text() : std::string(); }

bool isSqlErrNoRows(const base::Error& err) { return err && err.Text() == dbs::kSqlNoRowsText; }

bool IsSqlNoRows(const base::Error& err) {
  // A bare no-rows error gives false here; it has to be wrapped in a SqliteError to count.
  const SqliteError* e = err.As<SqliteError>();
  if (e == nullptr) return false;
  return isSqlErrNoRows(e->err) || e->IsRowIdNotPresent();
}

bool isSqliteErrorErr(const base::Error& err, std::string_view text) {
  const SqliteError* e = err.As<SqliteError>();
  // An absent wrapped error matches no text, not even an empty one, although safeErrError shows
  // both alike.
  return e != nullptr && e->err && e->err.Text() == text;
}

bool isUniqueConflict(const base::Error& err) {
  const SqliteError* e = err.As<SqliteError>();
  if (e == nullptr) return false;
  return e->code == kCodeInsertUniqueConflict || sqliteCode(e->err) == kSqliteConstraintUnique;
}

int sqliteCode(const base::Error& err) {
  const SqliteDriverError* d = err.As<SqliteDriverError>();
  // 0 is SQLite's code for success, so it cannot be mistaken for the code of a failure.
  return d == nullptr ? 0 : d->code;
}

}  // namespace peldor::cache
