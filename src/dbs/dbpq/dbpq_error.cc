/*
 * Builds the errors of the access layer and sorts them by kind. An error grows from the inside
 * out: a server or connection failure becomes a payload, and newDbpqError puts it under a code and
 * a statement while keeping it as the cause. The tests then look for these payloads along the
 * chain, and some also compare a code or a text. The fixed errors are built on first use and
 * shared from then on.
 */
#include "dbs/dbpq/dbpq_error.h"

#include <fmt/format.h>

#include <utility>

namespace peldor::dbs {
namespace {

// Built once and never destroyed, so identity comparisons work from any thread at any time.
const base::Error& Sentinel(std::string_view text) {
  return *new base::Error(base::Error::New(std::string(text)));
}

// An absent error gives null here, so the callers need a single null test for both "no error" and
// "no DbpqError along the chain".
const DbpqError* FindDbpqError(const base::Error& err) {
  return err ? err.As<DbpqError>() : nullptr;
}

}  // namespace

const base::Error& ErrNoRows() {
  static const base::Error& e = Sentinel(kSqlNoRowsText);
  return e;
}

const base::Error& ErrRowsAffectedUnexpected() {
  static const base::Error& e = Sentinel(kRowsAffectedUnexpectedText);
  return e;
}

const base::Error& ErrDbClosed() {
  static const base::Error& e = Sentinel("sql: database is closed");
  return e;
}

const base::Error& ErrTxDone() {
  static const base::Error& e =
      Sentinel("sql: transaction has already been committed or rolled back");
  return e;
}

base::Error NewPgServerError(PgServerError e) {
  // The text must be formatted before e is moved into the payload on the next line.
  std::string text = fmt::format("SQLSTATE {} message: {}", e.sqlstate, e.message);
  return base::Error::WithPayload(std::move(text), std::move(e));
}

base::Error NewPgConnectionFailure(std::string text) {
  return base::Error::WithPayload(std::move(text), PgConnectionFailure{});
}

bool IsConnectionFailure(const base::Error& err) {
  return err && err.As<PgConnectionFailure>() != nullptr;
}

std::string safeErrError(const base::Error& err) {
  if (!err) return "";
  // The server error is searched for along the chain, so text added by wrappers is dropped: 23505
  // wrapped with "store: insert" still reads "SQLSTATE 23505 message: ...".
  if (const PgServerError* pg = err.As<PgServerError>()) {
    return fmt::format("SQLSTATE {} message: {}", pg->sqlstate, pg->message);
  }
  return err.Text();
}

std::string DbpqError::Error() const {
  return fmt::format("DbpqError: {}: {}", code, safeErrError(err));
}

std::string DbpqError::String() const {
  return fmt::format("DbpqError: e.Code={}  e.sqlcmd={}  e.Err.Error()={}", code, sqlcmd,
                     safeErrError(err));
}

base::Error newDbpqError(std::string_view code, base::Error err, std::string sqlcmd) {
  // err is copied here because it is used twice: as the payload's err field, which the tests read
  // directly, and as the cause, through which SqlState reaches a server error. The text is taken
  // from e before e is moved.
  DbpqError e{std::string(code), err, std::move(sqlcmd)};
  std::string text = e.Error();
  return base::Error::WithPayload(std::move(text), std::move(e), std::move(err));
}

namespace {
const base::Error& PackageError(std::string_view code) {
  return *new base::Error(newDbpqError(code, base::Error::New("")));
}
}  // namespace

const base::Error& dbpqErrBadInput() {
  static const base::Error& e = PackageError(kCodeBadInput);
  return e;
}

const base::Error& dbpqErrNotImplemented() {
  static const base::Error& e = PackageError(kCodeNotImplemented);
  return e;
}

const base::Error& dbpqErrRowIdNotPresent() {
  static const base::Error& e = PackageError(kCodeRowIdNotPresent);
  return e;
}

bool isSqlErrNoRows(const base::Error& err) { return err && err.Text() == kSqlNoRowsText; }

bool IsSqlNoRows(const base::Error& err) {
  const DbpqError* e = FindDbpqError(err);
  if (e == nullptr) return false;
  // A bare ErrNoRows has already failed above for lack of a DbpqError. Here either sign is enough:
  // the no-rows text directly inside, or the row-id code, whose wrapped text is empty.
  return isSqlErrNoRows(e->err) || e->IsRowIdNotPresent();
}

bool isDbpqErrorErr(const base::Error& err, std::string_view text) {
  const DbpqError* e = FindDbpqError(err);
  return e != nullptr && e->err && e->err.Text() == text;
}

bool IsOverlappingPartition(const base::Error& err) {
  const DbpqError* e = FindDbpqError(err);
  if (e == nullptr || !e->err) return false;
  const PgServerError* pg = e->err.As<PgServerError>();
  // SQLSTATE 42P17 covers other invalid definitions too, so the message must also speak of an
  // overlap. The message is part of e->Error() by way of safeErrError.
  return pg != nullptr && pg->sqlstate == "42P17" &&
         e->Error().find("would overlap partition") != std::string::npos;
}

std::string SqlState(const base::Error& err) {
  const PgServerError* pg = err ? err.As<PgServerError>() : nullptr;
  return pg ? pg->sqlstate : "";
}

}  // namespace peldor::dbs
