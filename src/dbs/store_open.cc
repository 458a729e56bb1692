/*
 * Completes a store's pool limits, logs them and opens its handle with a callback that reads the
 * revision.
 */
#include "dbs/store_open.h"

#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {

dbpqName storeDbpqName(std::string_view store) {
  // The match is exact: a name other than "CoreDB" gets "postgres-sttdb".
  return {std::string(store), store == "CoreDB" ? "postgres-coredb" : "postgres-sttdb"};
}

dbpqOpened openStoreDbpq(std::string_view store, const std::string& connStr, poolConfig limits,
                         const poolConfig& defaults, base::Clock& clock) {
  // Each limit is filled on its own: 20, 0, 0 keeps the 20 and takes two defaults. The struct is a
  // copy, so the caller's limits stay unchanged.
  if (limits.maxOpenConns == 0) limits.maxOpenConns = defaults.maxOpenConns;
  if (limits.maxIdleConns == 0) limits.maxIdleConns = defaults.maxIdleConns;
  if (limits.maxConnLifetimeSecs == 0) limits.maxConnLifetimeSecs = defaults.maxConnLifetimeSecs;
  Logger().Info(std::string(store) + " pool config",
                plogger::Int("maxOpenConns", limits.maxOpenConns),
                plogger::Int("maxIdleConns", limits.maxIdleConns),
                plogger::Int("maxConnLifetimeSecs", limits.maxConnLifetimeSecs));
  return dbpqOpen(
      connStr, limits,
      [](const base::Context& ctx, DbpqOrTx& db) { return getCurrentRevision(db, ctx); }, clock,
      storeDbpqName(store));
}

}  // namespace peldor::dbs
