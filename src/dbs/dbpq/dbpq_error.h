// The errors of the relational stores' access layer.
//
// Every statement failure reaches a store as a base::Error carrying a DbpqError payload: a fixed
// code that classifies the failure, the underlying error and the statement text (never the
// argument values). A server error underneath carries a PgServerError payload with its SQLSTATE.
// The tests below look through a chain of wrapped errors, so a store may wrap these further.
//
// Everything here is immutable once built and safe to share between threads.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::dbs {

// The codes of DbpqError.
inline constexpr std::string_view kCodeCouldNotExecQuery = "Could not exec/query";
inline constexpr std::string_view kCodeCouldNotBeginTx = "Could not begin a transaction";
inline constexpr std::string_view kCodeTxCommit = "Transaction commit error";
inline constexpr std::string_view kCodeTxRollback = "Transaction rollback error";
inline constexpr std::string_view kCodeBadInput = "Error: Bad input";
inline constexpr std::string_view kCodeNotImplemented = "Error: Not implemented";
inline constexpr std::string_view kCodeRowIdNotPresent =
    "Row ID not found in the table or result-set";
inline constexpr std::string_view kCodeInsertUniqueConflict =
    "INSERT fail due to row UNIQUE conflict";

// The two wrapped texts the data-access layer compares. Defined here only; compare with these.
inline constexpr std::string_view kSqlNoRowsText = "sql: no rows in result set";
inline constexpr std::string_view kRowsAffectedUnexpectedText =
    "sql.Result.RowsAffected() unexpected";

// A statement that yielded no row where one was read.
const base::Error& ErrNoRows();
// A statement that changed another number of rows than the caller expected.
const base::Error& ErrRowsAffectedUnexpected();
// A handle used after Close: "sql: database is closed".
const base::Error& ErrDbClosed();
// A transaction used after its commit or rollback.
const base::Error& ErrTxDone();

// What the server said about a failed statement. The wrapped error's text holds only the code
// and the primary message: the detail may quote stored values, so it stays in the payload.
struct PgServerError {
  std::string sqlstate;
  std::string message;
  std::string detail;
};

// A server error as a base::Error with a PgServerError payload.
base::Error NewPgServerError(PgServerError e);

// The payload of a failure to reach the server or to hear from it: a connect refused or timed
// out, a connection that broke, a server that did not answer in time.
struct PgConnectionFailure {};

// `text` (libpq's message) as a base::Error with a PgConnectionFailure payload.
base::Error NewPgConnectionFailure(std::string text);
// A PgConnectionFailure along the chain.
bool IsConnectionFailure(const base::Error& err);

struct DbpqError {
  std::string code;
  base::Error err;     // may be absent
  std::string sqlcmd;  // may be empty

  // "DbpqError: " + code + ": " + safeErrError(err).
  std::string Error() const;
  // "DbpqError: e.Code=<code>  e.sqlcmd=<sqlcmd>  e.Err.Error()=<safeErrError(err)>".
  std::string String() const;
  bool IsRowIdNotPresent() const { return code == kCodeRowIdNotPresent; }
  bool IsCouldNotExecQuery() const { return code == kCodeCouldNotExecQuery; }
};

// A DbpqError as a base::Error: its text is DbpqError::Error(), its cause `err`.
base::Error newDbpqError(std::string_view code, base::Error err, std::string sqlcmd = {});

// The package-level errors: each wraps an error with an empty text and carries no statement, so
// their text ends with ": ".
const base::Error& dbpqErrBadInput();
const base::Error& dbpqErrNotImplemented();
const base::Error& dbpqErrRowIdNotPresent();

// One line for an error: "SQLSTATE <code> message: <primary message>" for a server error, the
// text for any other error, "" for none.
std::string safeErrError(const base::Error& err);

// A present error whose text is the no-rows text.
bool isSqlErrNoRows(const base::Error& err);
// A DbpqError that wraps the no-rows condition or whose code is the row-id-not-present one.
bool IsSqlNoRows(const base::Error& err);
// A DbpqError whose wrapped error's text equals `text` exactly.
bool isDbpqErrorErr(const base::Error& err, std::string_view text);
// A DbpqError wrapping a server error 42P17 whose text says the new partition would overlap.
bool IsOverlappingPartition(const base::Error& err);
// The SQLSTATE of the server error along the chain, or "".
std::string SqlState(const base::Error& err);

// Raised by dbpqOpen (as the payload of the base::Panic it throws) when a database cannot be
// opened. ConnectionString holds the connection string without any password.
struct FailedToOpenPostgresConnection {
  base::Error Err;
  std::string ConnectionString;
};

}  // namespace peldor::dbs
