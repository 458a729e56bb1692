// The errors of the SQLite cache.
//
// Every failure the cache reports is a base::Error carrying a SqliteError payload: a fixed code
// that classifies the failure, the underlying error and the statement text (never the argument
// values). An error of SQLite itself underneath carries a SqliteDriverError payload with its
// extended result code. The tests look through a chain of wrapped errors.
//
// Everything here is immutable once built and safe to share between threads.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::cache {

// The codes of SqliteError.
inline constexpr std::string_view kCodeCouldNotExecQuery = "Could not exec/query";
inline constexpr std::string_view kCodeCouldNotBeginTx = "Could not begin a transaction";
inline constexpr std::string_view kCodeTxCommit = "Transaction commit error";
inline constexpr std::string_view kCodeTxRollback = "Transaction rollback error";
inline constexpr std::string_view kCodeInsertUniqueConflict =
    "INSERT fail due to row UNIQUE conflict";
inline constexpr std::string_view kCodeBadInput = "Error: Bad input";
inline constexpr std::string_view kCodeRowIdNotPresent =
    "Row ID not found in the table or result-set";

// SQLite's extended result code of a violated UNIQUE constraint.
inline constexpr int kSqliteConstraintUnique = 2067;

// What SQLite said about a failed call: its extended result code and message.
struct SqliteDriverError {
  int code = 0;
  std::string message;
};

// A SQLite failure as a base::Error whose text is SQLite's message.
base::Error newSqliteDriverError(int extendedCode, std::string message);

// A statement that yielded no row where one was read: "sql: no rows in result set".
const base::Error& errNoRows();
// A statement that changed another number of rows than expected.
const base::Error& errRowsAffectedUnexpected();
// A database used after it was closed: "sql: database is closed".
const base::Error& errDbClosed();

struct SqliteError {
  std::string code;
  base::Error err;     // may be absent
  std::string sqlcmd;  // may be empty

  // "SqliteError: " + code + ": " + the wrapped error's text.
  std::string Error() const;
  // "SqliteError: e.Code=<code>  e.sqlcmd=<sqlcmd>  e.Err.Error()=<wrapped text>".
  std::string String() const;
  bool IsRowIdNotPresent() const { return code == kCodeRowIdNotPresent; }
  bool IsCouldNotExecQuery() const { return code == kCodeCouldNotExecQuery; }
};

// A SqliteError as a base::Error: its text is SqliteError::Error(), its cause `err`.
base::Error newSqliteError(std::string_view code, base::Error err, std::string sqlcmd = {});

// The package values: each wraps an error with an empty text and carries no statement.
const base::Error& sqliteErrBadInput();
const base::Error& sqliteErrRowIDNotPresent();

// The wrapped error's text, or "" without one.
std::string safeErrError(const base::Error& err);

// A present error whose text is the no-rows text.
bool isSqlErrNoRows(const base::Error& err);
// A SqliteError that wraps the no-rows condition or whose code is the row-id-not-present one.
bool IsSqlNoRows(const base::Error& err);
// A SqliteError whose wrapped error's text equals `text` exactly.
bool isSqliteErrorErr(const base::Error& err, std::string_view text);
// A SqliteError whose code is the conflict code, or whose wrapped error is SQLite's UNIQUE
// violation (extended code 2067).
bool isUniqueConflict(const base::Error& err);
// The extended result code of the SQLite error along the chain, or 0.
int sqliteCode(const base::Error& err);

}  // namespace peldor::cache
