// The statement runners shared by the pool and the transaction, and the batch runner.
#include <fmt/format.h>

#include <cctype>
#include <charconv>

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
  if (PQputCopyData(conn, buf.data(), static_cast<int>(buf.size())) != 1) {
    return resultError(conn, nullptr, PGRES_COPY_IN);
  }
  buf.clear();
  return {};
}

// Reads the results that end a statement; the first failure among them is the error.
base::Error drainResults(PGconn* conn) {
  base::Error first;
  while (PGresult* r = PQgetResult(conn)) {
    pgResult res(r);
    if (PQresultStatus(r) == PGRES_COPY_IN) {  // a copy left open: abort it
      PQputCopyEnd(conn, "copy abandoned");
      continue;
    }
    if (base::Error e = resultError(conn, r, PGRES_COMMAND_OK); e && !first) first = e;
  }
  return first;
}

}  // namespace

base::Result<int64_t> DbpqOrTx::exec(int64_t rowsExpected, std::string_view sqlcmd,
                                     const SqlArgs& args) {
  return exec(base::Context::Background(), rowsExpected, sqlcmd, args);
}

base::Result<int64_t> DbpqOrTx::exec(const base::Context& ctx, int64_t rowsExpected,
                                     std::string_view sqlcmd, const SqlArgs& args) {
  int64_t count = 0;
  base::Error err;
  auto [conn, lerr] = lease(ctx);
  if (lerr) {
    err = lerr;
  } else {
    pgResult res = execParams(conn.get(), sqlcmd, args);
    err = resultError(conn.get(), res.get(), PGRES_COMMAND_OK);
    if (err && res && PQresultStatus(res.get()) == PGRES_TUPLES_OK) err = {};
    if (!err) {
      if (rowsExpected == 0) return {0, {}};
      std::string_view tuples = PQcmdTuples(res.get());
      if (!tuples.empty()) std::from_chars(tuples.data(), tuples.data() + tuples.size(), count);
      if (rowsExpected == -1 || rowsExpected == count) return {count, {}};
      err = ErrRowsAffectedUnexpected();
    }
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
  pgResult res;
  base::Error err;
  {
    auto [conn, lerr] = lease(ctx);
    err = lerr;
    if (!err) {
      res = execParams(conn.get(), sqlcmd, args);
      err = resultError(conn.get(), res.get(), PGRES_TUPLES_OK);
    }
  }  // the row is here: the connection goes back before it is read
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
  pgResult res;
  base::Error err;
  {
    auto [conn, lerr] = lease(ctx);
    err = lerr;
    if (!err) {
      res = execParams(conn.get(), sqlcmd, args);
      err = resultError(conn.get(), res.get(), PGRES_TUPLES_OK);
    }
  }  // the rows are all here: the connection goes back before they are read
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
  auto fail = [&](const char* msg, const base::Error& err) {
    Logger().Error(msg, plogger::String("error", safeErrError(err)));
    return newDbpqError(kCodeCouldNotExecQuery, err, std::string(sqlcmd));
  };
  auto [conn, lerr] = dbtx.lease(base::Context::Background());
  if (lerr) return fail("dbtx.Prepare(sqlcmd): error", lerr);
  PGconn* pg = conn.get();

  if (!isCopyFromStdin(sqlcmd)) {
    pgResult prep(PQprepare(pg, "", std::string(sqlcmd).c_str(), 0, nullptr));
    if (base::Error e = resultError(pg, prep.get(), PGRES_COMMAND_OK)) {
      return fail("dbtx.Prepare(sqlcmd): error", e);
    }
    base::Error ferr = foreach ([pg](const SqlArgs& row) -> base::Error {
      pgResult res = execPrepared(pg, row);
      base::Error e = resultError(pg, res.get(), PGRES_COMMAND_OK);
      if (e && res && PQresultStatus(res.get()) == PGRES_TUPLES_OK) e = {};
      return e;
    });
    if (ferr) return fail("foreach(stmt.Exec): error", ferr);
    return {};
  }

  pgResult start(PQexec(pg, std::string(sqlcmd).c_str()));
  if (base::Error e = resultError(pg, start.get(), PGRES_COPY_IN)) {
    drainResults(pg);
    return fail("dbtx.Prepare(sqlcmd): error", e);
  }
  std::string buf;
  base::Error ferr;
  try {
    ferr = foreach ([pg, &buf](const SqlArgs& row) -> base::Error {
      appendCopyRow(buf, row);
      if (buf.size() >= kCopyChunkBytes) return sendCopyData(pg, buf);
      return {};
    });
  } catch (...) {
    PQputCopyEnd(pg, "the rows could not be produced");
    drainResults(pg);
    throw;
  }
  if (ferr) {
    // Ending the copy with a message makes the server discard every row sent so far.
    PQputCopyEnd(pg, "the rows could not be produced");
    drainResults(pg);
    return fail("foreach(stmt.Exec): error", ferr);
  }
  base::Error err = sendCopyData(pg, buf);
  if (!err && PQputCopyEnd(pg, nullptr) != 1) err = resultError(pg, nullptr, PGRES_COMMAND_OK);
  base::Error derr = drainResults(pg);
  if (!err) err = derr;
  if (err) return fail("stmt.Exec() error", err);
  return {};
}

}  // namespace peldor::dbs
