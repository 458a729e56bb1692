// What the access layer's files share about libpq: owning result handles, running one statement
// with bound text arguments, and turning a failed result into an error. Internal to dbs.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "dbs/dbpq/dbpq_value.h"

namespace peldor::dbs {

struct pgResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using pgResult = std::unique_ptr<PGresult, pgResultFree>;

// The error of a result that is not `want`: a server error (PgServerError payload) when the
// server sent one, else the connection's message. No error when the status is `want`.
base::Error resultError(PGconn* conn, const PGresult* res, ExecStatusType want);

// Runs sqlcmd with its arguments in text form; the result's rows come back in text form.
pgResult execParams(PGconn* conn, std::string_view sqlcmd, const SqlArgs& args);

// Runs the unnamed prepared statement with one row of arguments.
pgResult execPrepared(PGconn* conn, const SqlArgs& args);

}  // namespace peldor::dbs
