/*
 * Runs the cache's SQL, either on a pooled connection for one call or inside a transaction. The
 * statement functions go through onConn, which finds the connection and sees to the order lock,
 * then prepare, bind and step; a failure is logged and wrapped as a SqliteError with the
 * statement. A CacheTx holds its connection and the writer lock from beginTx until commit or
 * rollback ends it. xactFunc drives that life cycle around a function, and insertOrSelect works
 * within it.
 */
#include "cache/statements.h"

#include <tuple>
#include <utility>

#include "cache/logger.h"
#include "cache/sqlite_error.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

base::Result<Stmt> prepare(sqlite3* handle, const std::string& sqlcmd, const Args& args) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle, sqlcmd.c_str(), static_cast<int>(sqlcmd.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return {nullptr, lastError(handle)};
  }
  // Owned before binding, so a failed bind still finalizes the statement.
  Stmt stmt(raw);
  if (bindArgs(raw, args) != SQLITE_OK) return {nullptr, lastError(handle)};
  return {std::move(stmt), {}};
}

// Releases the database's order lock on every way out.
class OrderGuard {
 public:
  OrderGuard(base::RwLock& lock, bool write) : lock_(lock), write_(write) {
    write_ ? lock_.Lock() : lock_.RLock();
  }
  ~OrderGuard() { write_ ? lock_.Unlock() : lock_.RUnlock(); }
  OrderGuard(const OrderGuard&) = delete;
  OrderGuard& operator=(const OrderGuard&) = delete;

 private:
  base::RwLock& lock_;
  bool write_;
};

// Runs fn with the target's connection: the transaction's, or a pooled one held in the
// database's order for the length of the call.
template <class Fn>
base::Error onConn(DbOrDbTx target, bool write, const Fn& fn) {
  // The transaction already holds the writer lock, so write is ignored; asking for the lock again
  // would make the transaction wait for itself.
  if (target.tx() != nullptr) return fn(target.tx()->handle());
  Db& db = *target.db();
  auto [conn, err] = db.Acquire();
  if (err) return err;
  PooledConn pooled(db, std::move(conn));
  // Declared after pooled and so destroyed first: the lock is let go before the connection goes
  // back. The statement is local to fn and already finalized by then, so it no longer holds
  // SQLite's table locks when the next user enters.
  OrderGuard order(db.order(), write);
  return fn(pooled.handle());
}

// Steps the statement to its end; the changed rows are then sqlite3_changes64.
base::Error runToEnd(sqlite3* handle, sqlite3_stmt* stmt) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return lastError(handle);
  }
}

base::Error txError(std::string_view code, std::string_view msg, base::Error err) {
  Loggers().Logger().Error(msg, plogger::Err(err));
  return newSqliteError(code, err);
}

}  // namespace

CacheTx::~CacheTx() {
  // A rollback on the way out: the failure that led here is the one that counts.
  if (conn_) std::ignore = rollback();
}

// Sends COMMIT or ROLLBACK, then gives up connection and lock if SQLite is back in autocommit
// mode, which means no transaction is open. conn_ must be set on entry; an empty conn_ afterwards
// marks the transaction as over, and later commit or rollback calls do nothing.
base::Error CacheTx::finish(const char* sqlcmd) {
  base::Error err;
  if (sqlite3_exec(conn_->handle(), sqlcmd, nullptr, nullptr, nullptr) != SQLITE_OK) {
    err = lastError(conn_->handle());
  }
  // A transaction still open after a failed COMMIT stays ours until a roll-back ends it.
  if (sqlite3_get_autocommit(conn_->handle()) != 0) {
    conn_.reset();
    db_.order().Unlock();
  }
  return err;
}

base::Error CacheTx::commit() {
  if (!conn_) return {};
  if (base::Error err = finish("COMMIT")) {
    return txError(kCodeTxCommit, "XACT: txn.tx.Commit() failed unexpectedly", err);
  }
  return {};
}

base::Error CacheTx::rollback() {
  if (!conn_) return {};
  base::Error err = finish("ROLLBACK");
  if (conn_) {
    conn_.reset();
    db_.order().Unlock();
  }
  if (err) return txError(kCodeTxRollback, "XACT: txn.tx.Rollback() failed unexpectedly", err);
  return {};
}

base::Result<std::unique_ptr<CacheTx>> beginTx(Db& db) {
  auto [conn, err] = db.Acquire();
  if (err) {
    return {nullptr, txError(kCodeCouldNotBeginTx, "XACT: db.Begin() failed unexpectedly", err)};
  }
  PooledConn pooled(db, std::move(conn));
  // A plain BEGIN takes no database lock before the first statement, so this lock is what keeps
  // other readers and writers out. On success it stays held, and the CacheTx unlocks it.
  db.order().Lock();
  if (sqlite3_exec(pooled.handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    base::Error beginErr = lastError(pooled.handle());
    db.order().Unlock();
    return {nullptr,
            txError(kCodeCouldNotBeginTx, "XACT: db.Begin() failed unexpectedly", beginErr)};
  }
  return {std::make_unique<CacheTx>(db, std::move(pooled)), {}};
}

base::Error xactFunc(Db& db, const std::function<base::Error(CacheTx&)>& lambda) {
  auto [tx, err] = beginTx(db);
  if (err) return err;
  // If lambda throws instead, tx goes out of scope and its destructor rolls back.
  if (base::Error bodyErr = lambda(*tx)) {
    // the body's failure is the one to report
    std::ignore = tx->rollback();
    return bodyErr;
  }
  if (base::Error commitErr = tx->commit()) {
    // the commit's failure is the one to report
    std::ignore = tx->rollback();
    return commitErr;
  }
  return {};
}

base::Result<int64_t> insertRow(DbOrDbTx db, const std::string& sqlcmd, const Args& args) {
  int64_t id = 0;
  base::Error err = onConn(db, true, [&](sqlite3* handle) -> base::Error {
    auto [stmt, prepErr] = prepare(handle, sqlcmd, args);
    if (prepErr) return prepErr;
    if (base::Error runErr = runToEnd(handle, stmt.get())) return runErr;
    // SQLite keeps this id per connection, so it is read before the connection goes back to the
    // pool, where another user's insert could change it.
    id = sqlite3_last_insert_rowid(handle);
    return {};
  });
  if (err) {
    Loggers().Logger().Error("cache.insertRow() error", plogger::String("sqlcmd", sqlcmd),
                             plogger::Err(err));
    return {0, newSqliteError(kCodeCouldNotExecQuery, err, sqlcmd)};
  }
  return {id, {}};
}

base::Error queryRow(DbOrDbTx db, const RowReader& rowScan, const std::string& sqlcmd,
                     const Args& args) {
  base::Error err = onConn(db, false, [&](sqlite3* handle) -> base::Error {
    auto [stmt, prepErr] = prepare(handle, sqlcmd, args);
    if (prepErr) return prepErr;
    const int rc = sqlite3_step(stmt.get());
    // No row is an error here, unlike in query; IsSqlNoRows recognises it after the wrapping
    // below.
    if (rc == SQLITE_DONE) return errNoRows();
    if (rc != SQLITE_ROW) return lastError(handle);
    // Rows after the first are not read. Outside a transaction rowScan runs under the reader lock,
    // so a write to the same Db from inside it would wait for itself.
    return rowScan(Scanner(stmt.get()));
  });
  if (err) {
    const plogger::Plogger lg = Loggers().Logger();
    if (isSqlErrNoRows(err)) {
      lg.Debug("cache.queryRow() error", plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
    } else {
      lg.Error("cache.queryRow() error", plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
    }
    return newSqliteError(kCodeCouldNotExecQuery, err, sqlcmd);
  }
  return {};
}

base::Error query(DbOrDbTx db, const RowReader& rowsScan, const std::string& sqlcmd,
                  const Args& args) {
  bool scanFailed = false;
  base::Error err = onConn(db, false, [&](sqlite3* handle) -> base::Error {
    auto [stmt, prepErr] = prepare(handle, sqlcmd, args);
    if (prepErr) return prepErr;
    for (;;) {
      const int rc = sqlite3_step(stmt.get());
      if (rc == SQLITE_DONE) return {};
      // A failure part-way through the rows is reported, not taken for their end.
      if (rc != SQLITE_ROW) return lastError(handle);
      if (base::Error scanErr = rowsScan(Scanner(stmt.get()))) {
        scanFailed = true;
        return scanErr;
      }
    }
  });
  if (err) {
    Loggers().Logger().Error(scanFailed ? "cache.query() rowsScan error" : "cache.query() error",
                             plogger::String("sqlcmd", sqlcmd), plogger::Err(err));
    return newSqliteError(kCodeCouldNotExecQuery, err, sqlcmd);
  }
  return {};
}

base::Result<int64_t> exec(DbOrDbTx db, int64_t rowsExpected, const std::string& sqlcmd,
                           const Args& args) {
  int64_t count = 0;
  base::Error err = onConn(db, true, [&](sqlite3* handle) -> base::Error {
    auto [stmt, prepErr] = prepare(handle, sqlcmd, args);
    if (prepErr) return prepErr;
    if (base::Error runErr = runToEnd(handle, stmt.get())) return runErr;
    // With 0 the count is not checked or read: after a statement such as CREATE TABLE,
    // sqlite3_changes64 would still give the number of an earlier one.
    if (rowsExpected == 0) return {};
    count = sqlite3_changes64(handle);
    // -1 accepts any count. With 1 expected and 0 changed, the caller gets count 0 and an error.
    // The statement has already run: outside a transaction its changes stay, inside one the caller
    // can still roll back.
    if (rowsExpected != -1 && rowsExpected != count) return errRowsAffectedUnexpected();
    return {};
  });
  if (err) {
    const plogger::Plogger lg = Loggers().Logger();
    const auto fields =
        std::make_tuple(plogger::String("sqlcmd", sqlcmd), plogger::Int("rows-actual", count),
                        plogger::Int("rows-expected", rowsExpected), plogger::Err(err));
    // err is not yet wrapped in a SqliteError, so isUniqueConflict would give false; the driver's
    // code is compared directly.
    if (sqliteCode(err) == kSqliteConstraintUnique) {
      std::apply([&](const auto&... f) { lg.Debug("cache.exec() error", f...); }, fields);
    } else {
      std::apply([&](const auto&... f) { lg.Error("cache.exec() error", f...); }, fields);
    }
    return {count, newSqliteError(kCodeCouldNotExecQuery, err, sqlcmd)};
  }
  return {count, {}};
}

base::Result<int64_t> insertOrSelect(CacheTx& tx, const std::string& insert,
                                     const std::string& select, const Args& args) {
  auto [id, err] = insertRow(tx, insert, args);
  // Success leaves here too, with the new row's id; failures other than a conflict are passed on.
  if (!isUniqueConflict(err)) return {id, err};
  scannerInt64 found;
  // Both statements take the same args, so their placeholders must agree in number and order. The
  // transaction's writer lock keeps another writer from removing the conflicting row between the
  // two.
  base::Error selErr = queryRow(
      tx, [&](const Scanner& row) { return found.scan(row); }, select, args);
  return {selErr ? 0 : found.val, selErr};
}

}  // namespace peldor::cache
