// Opening one PostgreSQL connection with a bound on the wait. Internal to the access layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"

struct pg_conn;

namespace peldor::dbs {

// Connects with `params` (libpq keyword/value pairs, conn_str.h). Gives up when the context ends
// or the connect time-out passes: the "connect_timeout" item in seconds, read as libpq reads it
// (below 2 counts as 2; 0, a negative value or no item: no time-out). The connection comes back
// in non-blocking mode; the caller finishes it. Errors start with "connect: " and never carry
// one of `secrets`.
base::Result<pg_conn*> connectPg(const std::vector<std::pair<std::string, std::string>>& params,
                                 const std::vector<std::string>& secrets, const base::Context& ctx);

}  // namespace peldor::dbs
