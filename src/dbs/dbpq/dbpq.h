// The handle of one PostgreSQL database (Dbpq) and what the stores run statements through.
//
// A store programs against DbpqOrTx, implemented by Dbpq (each statement on a connection of the
// handle's pool) and by DbpqTx (every statement inside one transaction, dbpq_tx.h):
//
//   auto [n, err] = db.exec(1, "UPDATE acq_spec SET memo=$1 WHERE id=$2", {memo, id});
//   int64_t id = 0;
//   err = db.queryRow([&](const Scanner& row) { return row.Scan(&id); },
//                     "SELECT id FROM acq_spec WHERE memo=$1", {memo});
//   std::vector<std::string> names;
//   err = db.query([&](const Scanner& row) {
//     std::string name;
//     base::Error e = row.Scan(&name);
//     names.push_back(name);
//     return e;
//   }, "SELECT name FROM counter ORDER BY name");
//
// Values travel only as arguments bound to $1, $2, ... (dbpq_value.h). Every failure comes back
// as a base::Error with a DbpqError payload (dbpq_error.h), logged once here with the statement
// text and never the arguments. The forms with a context stop waiting when it ends, whether for a
// free connection, a connect or the server's answer: a statement the server is running then is
// cancelled on the server, and the context's error comes back. The forms without one wait as
// long as it takes (connecting is still bounded by the connect time-out, conn_str.h). On the
// pool, a statement that could not be sent because its idle connection had broken is sent once
// more on a fresh connection; nothing that reached the server is sent again.
//
// Threads: a Dbpq is shared by every task of its store. After Close every call returns an error;
// transactions still open keep their connection until they end. A Dbpq must outlive the
// transactions begun on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_pool.h"
#include "dbs/dbpq/dbpq_value.h"

namespace peldor::dbs {

class DbpqTx;
class copyInRows;
struct dbpqRunner;

// Reads one row; an error stops the walk over the rows.
using RowScan = std::function<base::Error(const Scanner& row)>;

// Sends one row of values to a prepared statement (for a COPY statement: one row of the copy).
using funcSqlStmtExec = std::function<base::Error(const SqlArgs& row)>;

class DbpqOrTx {
 public:
  virtual ~DbpqOrTx() = default;

  // Runs a statement whose rows are not read. rowsExpected 0: the count is not read and 0 comes
  // back; -1: any count, returned; n > 0: the count must be n, else the count comes back with a
  // DbpqError wrapping ErrRowsAffectedUnexpected().
  base::Result<int64_t> exec(int64_t rowsExpected, std::string_view sqlcmd,
                             const SqlArgs& args = {});
  base::Result<int64_t> exec(const base::Context& ctx, int64_t rowsExpected,
                             std::string_view sqlcmd, const SqlArgs& args = {});
  // Runs a statement and passes its first row to rowScan; no row is the error ErrNoRows()
  // wrapped in a DbpqError (IsSqlNoRows).
  base::Error queryRow(const RowScan& rowScan, std::string_view sqlcmd, const SqlArgs& args = {});
  base::Error queryRow(const base::Context& ctx, const RowScan& rowScan, std::string_view sqlcmd,
                       const SqlArgs& args = {});
  // Runs a statement and passes each row, in the server's order, to rowsScan.
  base::Error query(const RowScan& rowsScan, std::string_view sqlcmd, const SqlArgs& args = {});
  base::Error query(const base::Context& ctx, const RowScan& rowsScan, std::string_view sqlcmd,
                    const SqlArgs& args = {});

 protected:
  // The connection the next statement runs on.
  virtual base::Result<connPool::Lease> lease(const base::Context& ctx) = 0;

 private:
  friend struct dbpqRunner;
  friend base::Error execForeach(DbpqOrTx& dbtx, std::string_view sqlcmd,
                                 const std::function<base::Error(const funcSqlStmtExec&)>& foreach);
  friend base::Error copyInBinary(DbpqOrTx& dbtx, std::string_view sqlcmd,
                                  const std::function<base::Error(copyInRows&)>& produce);
};

// Prepares sqlcmd once and calls foreach with the operation that executes it for one row.
// A "COPY ... FROM STDIN" statement streams the rows to the server and ends the copy after
// foreach returns: the server stores all of the rows or, on any failure, none. Any other
// statement runs once per row. Meant for a transaction (the ingestion's own).
base::Error execForeach(DbpqOrTx& dbtx, std::string_view sqlcmd,
                        const std::function<base::Error(const funcSqlStmtExec&)>& foreach);

// Runs sqlcmd, a "COPY ... FROM STDIN (FORMAT binary)" statement, and streams the rows that
// produce writes (copy_in_rows.h) to the server; ends the copy after produce returns: the server
// stores all of the rows or, on any failure, none. Meant for a transaction. Fails as execForeach
// does.
base::Error copyInBinary(DbpqOrTx& dbtx, std::string_view sqlcmd,
                         const std::function<base::Error(copyInRows&)>& produce);

class Dbpq final : public DbpqOrTx {
 public:
  Dbpq(std::string connStr, std::unique_ptr<connPool> pool);
  ~Dbpq() override;
  Dbpq(const Dbpq&) = delete;
  Dbpq& operator=(const Dbpq&) = delete;

  // The connection string the handle was opened with (it may hold a password: never log it).
  const std::string& connStr() const { return connStr_; }
  // Closes the idle connections and refuses every later call. Never fails; calling it again
  // does nothing.
  base::Error Close();
  // Reaches the server on a connection of the pool.
  base::Error Ping(const base::Context& ctx = base::Context::Background());
  void SetPoolConfig(poolConfig cfg) { pool_->SetLimits(cfg); }
  poolStats PoolStats() const { return pool_->Stats(); }

 protected:
  base::Result<connPool::Lease> lease(const base::Context& ctx) override;

 private:
  friend base::Result<std::unique_ptr<DbpqTx>> beginTx(Dbpq& dbpq, const base::Context& ctx);

  std::string connStr_;
  std::unique_ptr<connPool> pool_;
};

// Reads the revision of the database being opened (getCurrentRevision for every store), within
// the context's deadline.
using dbpqValidator =
    std::function<base::Result<std::string>(const base::Context& ctx, DbpqOrTx& db)>;

struct dbpqOpened {
  std::unique_ptr<Dbpq> dbpq;
  std::string revision;
};

// What a handle's errors and log lines call it: the store it serves ("CoreDB") and the option
// its connection string came from ("postgres-coredb"). Either may be empty.
struct dbpqName {
  std::string store;
  std::string option;
};

// Opens a handle: creates its pool, pings the server and runs the validator on the pool's
// default limits (kDefaultPoolLimits), and only then applies cfg. The ping and the validator
// each wait at most the connect time-out (conn_str.h): a server that accepts the connection and
// then never answers fails the open. A connect_timeout of 0 or below in the string is read as
// the default, with a warning the first time. A failure is logged and raised: throws base::Panic
// whose error carries a FailedToOpenPostgresConnection payload; its text starts with the name.
// No password appears in its text or in the log. Publishes the "dbpq" gauges.
dbpqOpened dbpqOpen(const std::string& connStr, poolConfig cfg, const dbpqValidator& validator,
                    base::Clock& clock = base::SystemClock(), const dbpqName& name = {});

}  // namespace peldor::dbs
