/*
 * Describes the core database's tables and creates, closes and inspects its handle. Each table
 * function returns one shared description with the columns an insert fills and, where given, those
 * that make a row unique. OpenCoreDb opens the connection pool and reads the revision in one step,
 * then moves both into a CoreDB, which owns the pool from then on.
 */
#include "dbs/coredb.h"

#include <random>
#include <utility>

#include "dbs/coredb_tables.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/records/logger.h"
#include "dbs/store_health.h"
#include "dbs/store_open.h"
#include "plogger/field.h"

namespace peldor::dbs {

// The object is built on the first call, which C++ makes thread-safe, and is never deleted, so
// references stay valid even during program exit. The memo and the times are not among the unique
// columns: two specs that differ only in memo count as equal.
const TableModel& acqSpecTable() {
  static const TableModel* const t = new TableModel(
      {.name = "acq_spec",
       .alias = "acqs",
       .colId = "id",
       .cols2insert =
           "counters,resources,interval_millis,userid,expiration_ts,memo,created_ts,modified_ts",
       .colsUnique = "counters,resources,interval_millis,userid"});
  return *t;
}

// A link row has no id column or unique columns in its description, only the pair of ids it joins.
const TableModel& acqSpecXEndpointTable() {
  static const TableModel* const t = new TableModel({.name = "acq_spec_X_endpoint",
                                                     .alias = "acq_endpt",
                                                     .cols2insert = "acq_spec_id,endpoint_id"});
  return *t;
}

const TableModel& counterSetTable() {
  static const TableModel* const t = new TableModel({.name = "counter_set",
                                                     .alias = "cntrset",
                                                     .colId = "id",
                                                     .cols2insert = "counters,memo",
                                                     .colsUnique = "counters"});
  return *t;
}

// The user is part of the uniqueness, so two users can each store the same configuration.
const TableModel& endpointsTable() {
  static const TableModel* const t = new TableModel({.name = "endpoints",
                                                     .alias = "eps",
                                                     .colId = "id",
                                                     .cols2insert = "config_spec,userid",
                                                     .colsUnique = "config_spec,userid"});
  return *t;
}

const TableModel& peldorConfigTable() {
  static const TableModel* const t = new TableModel({.name = "peldor_config",
                                                     .alias = "xconfig",
                                                     .colId = "id",
                                                     .cols2insert = "config,revision"});
  return *t;
}

// Each thread has its own generator, so no lock is needed. The shift clears the top bit, which
// keeps the signed result from 0 to 2^63 - 1; a draw of 2^64 - 1 becomes 2^63 - 1.
int64_t drawDevnullMarker() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return static_cast<int64_t>(gen() >> 1);
}

// Turns an unexpected row count into the row-id-not-present error for statements that address a
// row by id. Everything else, including no error, passes through unchanged.
base::Error rowCountAsRowIdNotPresent(base::Error err) {
  if (isDbpqErrorErr(err, kRowsAffectedUnexpectedText)) return dbpqErrRowIdNotPresent();
  return err;
}

CoreDB::CoreDB(std::unique_ptr<Dbpq> dbpq, std::string revision,
               std::shared_ptr<const SecretCipher> secretCipher)
    : dbpq_(std::move(dbpq)),
      revision_(std::move(revision)),
      secretCipher_(std::move(secretCipher)) {}

base::Error CoreDB::CloseCoreDB() { return dbpq_->Close(); }

pcommon::HealthStatus CoreDB::GetCoreDatastoreHealth() const {
  return pingHealth("CoreDB", *dbpq_);
}

int64_t CoreDB::GetPortOfCoreDb() { return getPortOfDb(*this); }

std::unique_ptr<CoreDB> OpenCoreDb(const std::string& connStr, int maxOpenConns,
                                   int maxConnLifetimeSecs, int maxIdleConns,
                                   std::shared_ptr<const SecretCipher> secretCipher,
                                   base::Clock& clock) {
  // The pool settings go in as open, idle, lifetime, while this function takes the lifetime before
  // the idle count. All are int, so a mix-up compiles. Called with 0, 600 and 2, it asks for the
  // default of 5 open connections, 2 idle ones and a lifetime of 600 seconds.
  dbpqOpened opened = openStoreDbpq(
      "CoreDB", connStr, {maxOpenConns, maxIdleConns, maxConnLifetimeSecs},
      {defaultCoredbMaxOpenConns, defaultCoredbMaxIdleConns, defaultCoredbMaxConnLifetimeSecs},
      clock);
  return std::make_unique<CoreDB>(std::move(opened.dbpq), std::move(opened.revision),
                                  std::move(secretCipher));
}

}  // namespace peldor::dbs
