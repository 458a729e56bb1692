// For tests that open all three stores the way start-up does (the time-series ingestion, store
// start-up, the data-access manager, the program itself): a core database
// "peldor_stores_test_coredb" and a state database "peldor_stores_test_db" of their own, made
// from resources/sql, so emptying them never disturbs the tests of other programs on the same
// cluster. CTest runs every test case as a process of its own, several at once, so each test
// holds StoresTestLock while it prepares and uses the databases.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pg.h"
#include "testing/source_root.h"

namespace peldor::dbs::storestest {

inline constexpr const char* kCoreDbName = "peldor_stores_test_coredb";
inline constexpr const char* kStateDbName = "peldor_stores_test_db";

// The repository's top directory. Not taken from __FILE__, which a compiler cache may make
// relative to the build directory.
inline std::string RepoTop() { return peldor::testing::SourceRoot(); }

// Runs a statement on a fresh connection to `db`; fails the test when it fails.
inline void Exec(const std::string& db, const std::string& sql) {
  PGconn* c = PQconnectdb(peldor::testing::TestPgConnString(db).c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType st = PQresultStatus(r);
  EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
}

// The first column of every row.
inline std::vector<std::string> Column(const std::string& db, const std::string& sql) {
  PGconn* c = PQconnectdb(peldor::testing::TestPgConnString(db).c_str());
  EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, sql.c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  return out;
}

// A session lock on the cluster, held from construction to destruction; one holder at a time.
class StoresTestLock {
 public:
  StoresTestLock() : conn_(PQconnectdb(peldor::testing::TestPgConnString().c_str())) {
    EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    PQclear(PQexec(conn_, "SELECT pg_advisory_lock(7401150015)"));
  }
  ~StoresTestLock() { PQfinish(conn_); }
  StoresTestLock(const StoresTestLock&) = delete;
  StoresTestLock& operator=(const StoresTestLock&) = delete;

 private:
  PGconn* conn_;
};

inline std::string SchemaOf(const std::string& file) {
  std::ifstream in(RepoTop() + "/resources/sql/" + file);
  EXPECT_TRUE(in) << file << " not found under " << RepoTop();
  std::stringstream schema;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\\connect", 0) != 0) schema << line << '\n';
  }
  return schema.str();
}

// Creates both databases when missing (under the lock) and loads their schemas (safe again).
inline void PrepareOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* db : {kCoreDbName, kStateDbName}) {
      if (Column("postgres", std::string("SELECT 1 FROM pg_database WHERE datname='") + db + "'")
              .empty()) {
        Exec("postgres", std::string("CREATE DATABASE ") + db);
      }
    }
    Exec(kCoreDbName, SchemaOf("10_coredb.sql"));
    Exec(kStateDbName, SchemaOf("20_statedb.sql"));
    Exec(kStateDbName, SchemaOf("30_tsdb.sql"));
  });
}

// Connection strings of the stores on the test databases.
inline std::string CoreConnStr() {
  return peldor::testing::TestPgConnString(kCoreDbName) + " search_path=peldor_coredb_schema";
}
inline std::string StateConnStr() {
  return peldor::testing::TestPgConnString(kStateDbName) + " search_path=peldor_db_schema";
}

// A statement on the state database with its schema first.
inline void ExecState(const std::string& sql) {
  Exec(kStateDbName, "SET search_path=peldor_db_schema; " + sql);
}
inline std::vector<std::string> ColumnState(const std::string& sql) {
  PGconn* c = PQconnectdb((peldor::testing::TestPgConnString(kStateDbName) +
                           " options='-c search_path=peldor_db_schema'")
                              .c_str());
  EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, sql.c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  return out;
}

// Empties the time-series tables (dropping every partition) and the core store's specifications,
// and returns the configuration row to its pristine state. A row another test left behind (an
// endpoint whose credential was encrypted under that test's key) would otherwise stop start-up.
inline void Reset() {
  for (const std::string& part :
       ColumnState("SELECT inhrelid::regclass::text FROM pg_inherits WHERE "
                   "inhparent='stats_data'::regclass")) {
    ExecState("DROP TABLE " + part);
  }
  ExecState("DELETE FROM rsrc_addr; DELETE FROM rsrc_id");
  Exec(kCoreDbName,
       "DELETE FROM peldor_coredb_schema.acq_spec; DELETE FROM peldor_coredb_schema.endpoints; "
       "DELETE FROM peldor_coredb_schema.counter_set");
  Exec(kCoreDbName,
       "UPDATE peldor_coredb_schema.peldor_config SET config='{\"rev\":\"1.0.0\","
       "\"defaultRetentionSec\":604800,\"tsdbSizeMaxBytes\":0,\"tsdbSizeWatermark\":0,"
       "\"maxAllowedTTLforCollectAny\":0}' WHERE id=1");
}

// The test's lock, databases prepared and emptied.
class StoresTestDbs {
 public:
  StoresTestDbs() {
    PrepareOnce();
    Reset();
  }

 private:
  StoresTestLock lock_;
};

}  // namespace peldor::dbs::storestest
