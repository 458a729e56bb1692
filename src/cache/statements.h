// The statement functions every table operation of the cache goes through, and its
// transactions.
//
// Each failure comes back as a SqliteError (code "Could not exec/query" for statements) after one
// log line that names the statement, never its arguments. The expected failures are logged at
// debug level (no row in queryRow, a UNIQUE conflict in exec), everything else at error level.
//
// A statement runs on a database (one pooled connection, in the database's order of readers and
// writers, sqlite_db.h) or on an open transaction, which holds its connection and the writer lock
// from begin to commit or roll-back.
//
// Threads: a CacheTx belongs to one task; everything else is safe from any task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/errors/error.h"
#include "cache/sqlite_db.h"
#include "cache/sqlite_row.h"

namespace peldor::cache {

// An open transaction: its connection and the database's writer lock, until commit or
// roll-back (or the end of the object, which rolls back what is still open).
class CacheTx {
 public:
  CacheTx(Db& db, PooledConn conn) : db_(db), conn_(std::move(conn)) {}
  ~CacheTx();
  CacheTx(const CacheTx&) = delete;
  CacheTx& operator=(const CacheTx&) = delete;

  base::Error commit();
  base::Error rollback();
  sqlite3* handle() const { return conn_->handle(); }

 private:
  // Runs the statement, then ends the transaction's hold on the database.
  base::Error finish(const char* sqlcmd);

  Db& db_;
  std::optional<PooledConn> conn_;
};

// The target of a statement: a database or an open transaction.
class DbOrDbTx {
 public:
  DbOrDbTx(Db& db) : db_(&db) {}       // NOLINT(google-explicit-constructor)
  DbOrDbTx(CacheTx& tx) : tx_(&tx) {}  // NOLINT(google-explicit-constructor)

  Db* db() const { return db_; }
  CacheTx* tx() const { return tx_; }

 private:
  Db* db_ = nullptr;
  CacheTx* tx_ = nullptr;
};

base::Result<std::unique_ptr<CacheTx>> beginTx(Db& db);

// Runs `lambda` in a transaction: commits when it succeeds, rolls back and returns its error when
// it fails. A failed commit is rolled back and returned; a failed begin is returned without
// calling `lambda`.
base::Error xactFunc(Db& db, const std::function<base::Error(CacheTx&)>& lambda);

// Runs an insert; the row id of the inserted row, or 0 and the error.
base::Result<int64_t> insertRow(DbOrDbTx db, const std::string& sqlcmd, const Args& args);
// Runs a single-row query and reads its row; no row is the no-rows error.
base::Error queryRow(DbOrDbTx db, const RowReader& rowScan, const std::string& sqlcmd,
                     const Args& args);
// Runs a query and reads every row in order, stopping at the first failing read.
base::Error query(DbOrDbTx db, const RowReader& rowsScan, const std::string& sqlcmd,
                  const Args& args);
// Runs a statement and checks the count of changed rows: -1 accepts any count, 0 does not read
// it (the count is then 0), any other value must be met exactly, else the error wraps
// "sql.Result.RowsAffected() unexpected" and the count is the one read.
base::Result<int64_t> exec(DbOrDbTx db, int64_t rowsExpected, const std::string& sqlcmd,
                           const Args& args);

// Runs the insert; on a UNIQUE conflict, the id the select finds for the same arguments.
base::Result<int64_t> insertOrSelect(CacheTx& tx, const std::string& insert,
                                     const std::string& select, const Args& args);

}  // namespace peldor::cache
