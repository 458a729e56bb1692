// How each store (core, state, time-series) opens its handle: its pool limits, a zero limit
// taking the store's own default, logged as "<store> pool config", and the revision check.
#pragma once

#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_pool.h"

namespace peldor::dbs {

// The name a store's handle goes by in errors and logs: the store and the option that gives its
// connection string (the state and time-series stores share "postgres-sttdb").
dbpqName storeDbpqName(std::string_view store);

// Throws base::Panic with FailedToOpenPostgresConnection when the database cannot be opened or
// its revision cannot be read (dbpqOpen).
dbpqOpened openStoreDbpq(std::string_view store, const std::string& connStr, poolConfig limits,
                         const poolConfig& defaults, base::Clock& clock);

}  // namespace peldor::dbs
