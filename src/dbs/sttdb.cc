/*
 * Opens the state store and ties its handle to the connection pool. OpenStateDb takes the pool and
 * schema revision from the shared opener, moves both into a StateDB, sweeps through that handle
 * and registers its gauges before handing it out. Closing and the health check go straight to the
 * pool.
 */
#include "dbs/sttdb.h"

#include <utility>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/store_health.h"
#include "dbs/store_open.h"
#include "dbs/sttdb_ghosts.h"
#include "plogger/field.h"

namespace peldor::dbs {

StateDB::StateDB(std::unique_ptr<Dbpq> dbpq, std::string revision)
    : dbpq_(std::move(dbpq)),
      revision_(std::move(revision)),
      tele_(std::make_shared<telemetryOfStateDB>()) {}

base::Error StateDB::CloseSttDB() { return dbpq_->Close(); }

pcommon::HealthStatus StateDB::GetStateDatastoreHealth() const {
  return pingHealth("StateDB", *dbpq_);
}

int64_t StateDB::GetPortOfStateDb() { return getPortOfDb(*this); }

void StateDB::registerTeleOfSttdbGhosts() { dbs::registerTeleOfSttdbGhosts(tele_); }

base::Result<int64_t> StateDB::DeleteAllCounters() {
  auto [count, err] = dbpq_->exec(-1, "DELETE FROM counter c");
  if (err) {
    Logger().Error("Error while deleting all counters", plogger::NamedErr("err", err));
    return {0, err};
  }
  // Counters carry a schema id in rids and schemas an array of definition ids, so rows go before
  // the rows they point to.
  if (auto [n, e] = dbpq_->exec(-1, "DELETE FROM rsrc_id_schema rs"); e) {
    Logger().Error("Error while deleting all resource ID schema", plogger::NamedErr("err", e));
    return {count, e};
  }
  if (auto [n, e] = dbpq_->exec(-1, "DELETE FROM rsrc_id_def rd"); e) {
    Logger().Error("Error while deleting all resource ID definitions", plogger::NamedErr("err", e));
    return {count, e};
  }
  return {count, {}};
}

std::unique_ptr<StateDB> OpenStateDb(const std::string& connStr, int maxOpenConns,
                                     int maxConnLifetimeSecs, int maxIdleConns,
                                     base::Clock& clock) {
  // The limits are passed as open, idle, lifetime, while this function takes lifetime before idle;
  // all are ints, so a swap would still compile.
  dbpqOpened opened = openStoreDbpq(
      "StateDB", connStr, {maxOpenConns, maxIdleConns, maxConnLifetimeSecs},
      {kSttdbDefaultMaxOpenConns, kSttdbDefaultMaxIdleConns, kSttdbDefaultMaxConnLifetimeSecs},
      clock);
  auto sttdb = std::make_unique<StateDB>(std::move(opened.dbpq), std::move(opened.revision));
  if (base::Error err =
          deletePxCrowsAndGhosts(sttdb->getDbpq(), 0, {}, true, false, sttdb->tele())) {
    Logger().Panic("Call to deletePxCrowsAndGhosts() failed", plogger::Err(err));
  }
  // Reached only after a sweep without error, because Panic throws; a failed sweep leaves no
  // gauges registered.
  sttdb->registerTeleOfSttdbGhosts();
  return sttdb;
}

}  // namespace peldor::dbs
