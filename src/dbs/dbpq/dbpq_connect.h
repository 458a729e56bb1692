// Opening one PostgreSQL connection with a bound on the wait. Internal to the access layer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"

struct pg_conn;

namespace peldor::dbs {

using pgParams = std::vector<std::pair<std::string, std::string>>;

// The connect time-out of `params`: the "connect_timeout" item in seconds, read as libpq reads
// it (below 2 counts as 2; 0, a negative value or no item: none).
std::optional<std::chrono::seconds> connectTimeoutOf(const pgParams& params);

// Connects with `params` (libpq keyword/value pairs, conn_str.h). Gives up when the context ends
// or the connect time-out passes. The connection comes back in non-blocking mode; the caller
// finishes it. Errors start with "connect: ".
base::Result<pg_conn*> connectPg(const pgParams& params, const base::Context& ctx);

}  // namespace peldor::dbs
