// The statement runners shared by the pool and the transaction, and the batch runner.
#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "dbs/dbpq/copy_in_rows.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_libpq.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Rows of a COPY are sent in pieces of about this size rather than one call per row.
constexpr size_t kCopyChunkBytes = 64 * 1024;

bool isCopyFromStdin(std::string_view sqlcmd) {
  std::string upper;
  for (char c : sqlcmd)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  size_t start = upper.find_first_not_of(" \t\r\n");
  return start != std::string::npos && upper.compare(start, 5, "COPY ") == 0 &&
         upper.find("FROM STDIN") != std::string::npos;
}

// One row in COPY's text form: tab-separated, \N for NULL, backslash escapes.
void appendCopyRow(std::string& out, const SqlArgs& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out.push_back('\t');
    if (row[i].IsNull()) {
      out.append("\\N");
      continue;
    }
    for (char c : row[i].Text()) {
      switch (c) {
        case '\\':
          out.append("\\\\");
          break;
        case '\t':
          out.append("\\t");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        default:
          out.push_back(c);
      }
    }
  }
  out.push_back('\n');
}

base::Error sendCopyData(PGconn* conn, std::string& buf) {
  if (buf.empty()) return {};
  base::Error err = putCopyData(conn, buf, base::Context::Background());
  buf.clear();
  return err;
}

// Ends a copy with `failure`, so the server drops every row sent so far.
void abandonCopy(PGconn* conn, const char* failure) {
  endCopy(conn, failure, base::Context::Background());
}

// A failure of a batch statement, logged and wrapped with the statement.
base::Error failedBatch(std::string_view sqlcmd, const char* msg, const base::Error& err) {
  Logger().Error(msg, plogger::String("error", safeErrError(err)));
  return newDbpqError(kCodeCouldNotExecQuery, err, std::string(sqlcmd));
}

// The result a run gave, or its connection's failure.
base::Error outcome(PGconn* pg, const pgRun& r, ExecStatusType want) {
  return r.err ? r.err : resultError(pg, r.res.get(), want);
}

// Starts the COPY FROM STDIN sqlcmd on pg; produce writes the data, sending each full piece on
// the way, and sendRest the piece left; then the copy ends. When produce fails or throws, or the
// rest cannot be sent, the copy is abandoned, so the server stores none of the rows.
base::Error copyFromStdin(PGconn* pg, std::string_view sqlcmd,
                          const std::function<base::Error()>& produce,
                          const std::function<base::Error()>& sendRest) {
  const base::Context& ctx = base::Context::Background();
  if (base::Error e = outcome(pg, runSimple(pg, sqlcmd, ctx), PGRES_COPY_IN)) {
    return failedBatch(sqlcmd, "dbtx.Prepare(sqlcmd): error", e);
  }
  base::Error ferr;
  try {
    ferr = produce();
  } catch (...) {
    abandonCopy(pg, "the rows could not be produced");
    throw;
  }
  if (ferr) {
    abandonCopy(pg, "the rows could not be produced");
    return failedBatch(sqlcmd, "foreach(stmt.Exec): error", ferr);
  }
  base::Error err = sendRest();
  if (err) {
    abandonCopy(pg, "the rows could not be sent");
  } else {
    err = outcome(pg, endCopy(pg, nullptr, ctx), PGRES_COMMAND_OK);
  }
  if (err) return failedBatch(sqlcmd, "stmt.Exec() error", err);
  return {};
}

}  // namespace

// Runs one statement on the next connection of a pool or transaction.
struct dbpqRunner {
  struct ran {
    pgResult res;
    base::Error err;
  };

  static ran run(DbpqOrTx& dbtx, const base::Context& ctx, std::string_view sqlcmd,
                 const SqlArgs& args, ExecStatusType want) {
    for (int attempt = 0;; ++attempt) {
      auto [conn, lerr] = dbtx.lease(ctx);
      if (lerr) return {nullptr, lerr};
      pgRun r = runParams(conn.get(), sqlcmd, args, ctx);
      // A connection that broke while idle took nothing to the server: a fresh one may.
      if (!r.sent && attempt == 0 && conn.reused() && !ctx.IsDone()) continue;
      if (r.err) return {nullptr, r.err};
      base::Error err = resultError(conn.get(), r.res.get(), want);
      return {std::move(r.res), err};
    }
  }
};

base::Result<int64_t> DbpqOrTx::exec(int64_t rowsExpected, std::string_view sqlcmd,
                                     const SqlArgs& args) {
  return exec(base::Context::Background(), rowsExpected, sqlcmd, args);
}

base::Result<int64_t> DbpqOrTx::exec(const base::Context& ctx, int64_t rowsExpected,
                                     std::string_view sqlcmd, const SqlArgs& args) {
  int64_t count = 0;
  auto [res, err] = dbpqRunner::run(*this, ctx, sqlcmd, args, PGRES_COMMAND_OK);
  if (err && res && PQresultStatus(res.get()) == PGRES_TUPLES_OK) err = {};
  if (!err) {
    if (rowsExpected == 0) return {0, {}};
    std::string_view tuples = PQcmdTuples(res.get());
    if (!tuples.empty()) std::from_chars(tuples.data(), tuples.data() + tuples.size(), count);
    if (rowsExpected == -1 || rowsExpected == count) return {count, {}};
    err = ErrRowsAffectedUnexpected();
  }
  const plogger::Level level =
      SqlState(err) == "23505" ? plogger::Level::Debug : plogger::Level::Error;
  const plogger::Field fields[] = {
      plogger::String("sqlcmd", std::string(sqlcmd)), plogger::Int("rows-actual", count),
      plogger::Int("rows-expected", rowsExpected), plogger::String("error", safeErrError(err))};
  Logger().Log(level, "dbtx.Exec() error", fields);
  return {count, newDbpqError(kCodeCouldNotExecQuery, err, std::string(sqlcmd))};
}

base::Error DbpqOrTx::queryRow(const RowScan& rowScan, std::string_view sqlcmd,
                               const SqlArgs& args) {
  return queryRow(base::Context::Background(), rowScan, sqlcmd, args);
}

base::Error DbpqOrTx::queryRow(const base::Context& ctx, const RowScan& rowScan,
                               std::string_view sqlcmd, const SqlArgs& args) {
  // The row is here once run returns: the connection has gone back before it is read.
  auto [res, err] = dbpqRunner::run(*this, ctx, sqlcmd, args, PGRES_TUPLES_OK);
  if (!err && PQntuples(res.get()) == 0) err = ErrNoRows();
  if (!err) err = rowScan(Scanner(res.get(), 0));
  if (!err) return {};
  const plogger::Level level = isSqlErrNoRows(err) ? plogger::Level::Debug : plogger::Level::Error;
  const plogger::Field fields[] = {plogger::String("sqlcmd", std::string(sqlcmd)),
                                   plogger::String("error", safeErrError(err))};
  Logger().Log(level, "dbtx.QueryRow() error", fields);
  return newDbpqError(kCodeCouldNotExecQuery, err, std::string(sqlcmd));
}

base::Error DbpqOrTx::query(const RowScan& rowsScan, std::string_view sqlcmd, const SqlArgs& args) {
  return query(base::Context::Background(), rowsScan, sqlcmd, args);
}

base::Error DbpqOrTx::query(const base::Context& ctx, const RowScan& rowsScan,
                            std::string_view sqlcmd, const SqlArgs& args) {
  // The rows are all here once run returns: the connection has gone back before they are read.
  auto [res, err] = dbpqRunner::run(*this, ctx, sqlcmd, args, PGRES_TUPLES_OK);
  if (err) {
    Logger().Error("dbtx.Query() error", plogger::String("sqlcmd", std::string(sqlcmd)),
                   plogger::String("error", safeErrError(err)));
    return newDbpqError(kCodeCouldNotExecQuery, err, std::string(sqlcmd));
  }
  const int rows = PQntuples(res.get());
  for (int i = 0; i < rows; ++i) {
    if (base::Error e = rowsScan(Scanner(res.get(), i))) {
      Logger().Error("rowsScan() error", plogger::String("sqlcmd", std::string(sqlcmd)),
                     plogger::String("error", safeErrError(e)));
      return newDbpqError(kCodeCouldNotExecQuery, e, std::string(sqlcmd));
    }
  }
  return {};
}

base::Error execForeach(DbpqOrTx& dbtx, std::string_view sqlcmd,
                        const std::function<base::Error(const funcSqlStmtExec&)>& foreach) {
  auto [conn, lerr] = dbtx.lease(base::Context::Background());
  if (lerr) return failedBatch(sqlcmd, "dbtx.Prepare(sqlcmd): error", lerr);
  PGconn* pg = conn.get();
  const base::Context& ctx = base::Context::Background();

  if (!isCopyFromStdin(sqlcmd)) {
    if (base::Error e = outcome(pg, runPrepare(pg, sqlcmd, ctx), PGRES_COMMAND_OK)) {
      return failedBatch(sqlcmd, "dbtx.Prepare(sqlcmd): error", e);
    }
    base::Error ferr = foreach ([pg, &ctx](const SqlArgs& row) -> base::Error {
      pgRun r = runPrepared(pg, row, ctx);
      if (r.err) return r.err;
      base::Error e = resultError(pg, r.res.get(), PGRES_COMMAND_OK);
      if (e && r.res && PQresultStatus(r.res.get()) == PGRES_TUPLES_OK) e = {};
      return e;
    });
    if (ferr) return failedBatch(sqlcmd, "foreach(stmt.Exec): error", ferr);
    return {};
  }

  std::string buf;
  return copyFromStdin(
      pg, sqlcmd,
      [&] {
        return foreach ([pg, &buf](const SqlArgs& row) -> base::Error {
          appendCopyRow(buf, row);
          if (buf.size() >= kCopyChunkBytes) return sendCopyData(pg, buf);
          return {};
        });
      },
      [&] { return sendCopyData(pg, buf); });
}

base::Error copyInBinary(DbpqOrTx& dbtx, std::string_view sqlcmd,
                         const std::function<base::Error(copyInRows&)>& produce) {
  auto [conn, lerr] = dbtx.lease(base::Context::Background());
  if (lerr) return failedBatch(sqlcmd, "dbtx.Prepare(sqlcmd): error", lerr);
  PGconn* pg = conn.get();
  copyInRows rows([pg](std::string& buf) { return sendCopyData(pg, buf); });
  return copyFromStdin(
      pg, sqlcmd, [&] { return produce(rows); }, [&] { return rows.finish(); });
}

}  // namespace peldor::dbs
