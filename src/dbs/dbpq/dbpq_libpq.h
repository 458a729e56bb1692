// What the access layer's files share about libpq: owning result handles, sending one statement
// and waiting for its result within the caller's context, and turning a failed result into an
// error. Internal to dbs.
//
// Connections are in non-blocking mode: nothing here waits inside libpq. A statement whose
// context ends while the server works on it is cancelled on the server, and its results are
// read (for a short while) so the connection can be used again; a connection left busy is one
// the pool does not keep.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "dbs/dbpq/dbpq_value.h"

namespace peldor::dbs {

struct pgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using pgResult = std::unique_ptr<PGresult, pgResultFree>;

// The error of a result that is not `want`: a server error (PgServerError payload) when the
// server sent one, else the connection's message. No error when the status is `want`.
base::Error resultError(PGconn* conn, const PGresult* res, ExecStatusType want);

// One statement sent on a connection.
struct pgRun {
  // The result (the last one, or the server's error); for a COPY the copy-in result.
  pgResult res;
  // Set when the connection or the context failed the statement; res then holds no answer.
  base::Error err;
  // False when the statement never left this process: the server did not see it, so it may be
  // sent again on another connection.
  bool sent = false;
};

// Runs sqlcmd with its arguments in text form; the result's rows come back in text form.
pgRun runParams(PGconn* conn, std::string_view sqlcmd, const SqlArgs& args,
                const base::Context& ctx);
// Runs a statement without arguments (it may hold several; the last result comes back).
pgRun runSimple(PGconn* conn, std::string_view sqlcmd, const base::Context& ctx);
// Prepares sqlcmd as the unnamed statement.
pgRun runPrepare(PGconn* conn, std::string_view sqlcmd, const base::Context& ctx);
// Runs the unnamed prepared statement with one row of arguments.
pgRun runPrepared(PGconn* conn, const SqlArgs& args, const base::Context& ctx);

// Sends rows of a COPY ... FROM STDIN in progress.
base::Error putCopyData(PGconn* conn, std::string_view data, const base::Context& ctx);
// Ends a COPY in progress (with `failure`, the server drops every row sent) and reads its
// result.
pgRun endCopy(PGconn* conn, const char* failure, const base::Context& ctx);

}  // namespace peldor::dbs
