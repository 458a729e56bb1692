#include "dbs/dbpq/dbpq_tx.h"

#include <string_view>
#include <tuple>

#include "dbs/dbpq/dbpq_libpq.h"
#include "dbs/dbpq/dbpq_telemetry.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Runs a transaction-control statement; `tag` is the command tag that means it did what was
// asked (a COMMIT of a failed transaction answers "ROLLBACK").
base::Error control(PGconn* conn, const char* sqlcmd, std::string_view tag,
                    const base::Context& ctx = base::Context::Background()) {
  pgRun run = runSimple(conn, sqlcmd, ctx);
  if (run.err) return run.err;
  if (base::Error err = resultError(conn, run.res.get(), PGRES_COMMAND_OK)) return err;
  if (std::string_view(PQcmdStatus(run.res.get())) != tag) {
    return base::Error::New(
        "the server rolled the transaction back instead of committing it: a statement in it had "
        "failed");
  }
  return {};
}

}  // namespace

base::Result<std::unique_ptr<DbpqTx>> beginTx(Dbpq& dbpq, const base::Context& ctx) {
  telemetryOfDbpq& tele = teleDbpq();
  tele.cntTxBegin.fetch_add(1);
  auto [conn, err] = dbpq.pool_->Acquire(ctx);
  if (!err) err = control(conn.get(), "BEGIN", "BEGIN", ctx);
  if (err) {
    const int64_t n = tele.cntTxBeginErr.fetch_add(1) + 1;
    Logger().Error("XACT: dbpq.db.Begin() failed unexpectedly", plogger::Int("cntTxBeginErr", n),
                   plogger::String("error", safeErrError(err)));
    return {nullptr, newDbpqError(kCodeCouldNotBeginTx, err)};
  }
  return {std::unique_ptr<DbpqTx>(new DbpqTx(std::move(conn))), {}};
}

DbpqTx::~DbpqTx() {
  // A rollback on the way out: the failure that led here is the one that counts.
  if (!done_) std::ignore = rollback();
}

base::Result<connPool::Lease> DbpqTx::lease(const base::Context& ctx) {
  if (done_) return {{}, ErrTxDone()};
  if (base::Error err = ctx.Err()) return {{}, err};
  return {connPool::Lease::Borrowed(lease_.get()), {}};
}

base::Error DbpqTx::commit() {
  base::Error err = done_ ? ErrTxDone() : control(lease_.get(), "COMMIT", "COMMIT");
  if (err) {
    Logger().Error("XACT: txn.tx.Commit() failed unexpectedly",
                   plogger::String("error", safeErrError(err)));
    return newDbpqError(kCodeTxCommit, err);
  }
  done_ = true;
  lease_.Release();
  teleDbpq().cntTxCommitOk.fetch_add(1);
  return {};
}

base::Error DbpqTx::rollback() {
  telemetryOfDbpq& tele = teleDbpq();
  base::Error err = done_ ? ErrTxDone() : control(lease_.get(), "ROLLBACK", "ROLLBACK");
  if (!done_) {
    done_ = true;
    lease_.Release();  // a connection left inside a transaction is closed, not reused
  }
  if (err) {
    const int64_t n = tele.cntTxRollbackErr.fetch_add(1) + 1;
    Logger().Error("XACT: txn.tx.Rollback(): failed unexpectedly",
                   plogger::Int("cntTxRollbackErr", n),
                   plogger::String("error", safeErrError(err)));
    return newDbpqError(kCodeTxRollback, err);
  }
  tele.cntTxRollbackOk.fetch_add(1);
  return {};
}

base::Error xactFunc(Dbpq& dbpq, const xactLambda& lambda, const base::Context& ctx) {
  auto [tx, err] = beginTx(dbpq, ctx);
  if (err) return err;
  // An exception from the work unwinds through tx's destructor, which rolls back.
  if (base::Error werr = lambda(*tx)) {
    // The work's failure is the one to report.
    std::ignore = tx->rollback();
    return werr;
  }
  if (base::Error cerr = tx->commit()) {
    // The commit's failure is the one to report.
    std::ignore = tx->rollback();
    return cerr;
  }
  return {};
}

}  // namespace peldor::dbs
