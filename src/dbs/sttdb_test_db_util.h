// For the state store's PostgreSQL tests: a database of their own, "peldor_sttdb_test", made from
// the state schema in resources/sql, so that emptying its tables never disturbs tests of other
// programs on the same cluster. CTest runs every test case as a process of its own, several at
// once, so each test holds TestDbLock while it prepares and uses the database.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>

#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/sttdb.h"
#include "testing/pg.h"
#include "testing/source_root.h"

namespace peldor::dbs::sttdbtest {

inline constexpr const char* kDbName = "peldor_sttdb_test";

// The repository's top directory. Not taken from __FILE__, which a compiler cache may make
// relative to the build directory.
inline std::string RepoTop() { return peldor::testing::SourceRoot(); }

// The SQLSTATE of a failed statement, or what the error is when it is not one.
inline std::string Code(const base::Error& err) {
  const DbpqError* e = err.As<DbpqError>();
  return e ? e->code : "not a DbpqError: " + err.Text();
}

inline void ExecOrFail(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType st = PQresultStatus(r);
  EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << PQerrorMessage(c);
  PQclear(r);
}

// A session lock on the cluster, held from construction to destruction; one holder at a time.
class TestDbLock {
 public:
  TestDbLock() : conn_(PQconnectdb(peldor::testing::TestPgConnString().c_str())) {
    EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    ExecOrFail(conn_, "SELECT pg_advisory_lock(7401120512)");
  }
  ~TestDbLock() { PQfinish(conn_); }  // ending the session releases the lock
  TestDbLock(const TestDbLock&) = delete;
  TestDbLock& operator=(const TestDbLock&) = delete;

 private:
  PGconn* conn_;
};

// Creates the database when missing and loads the state schema (safe to load again); the psql
// command that picks the database is dropped, as this connection is on it already.
inline void PrepareOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    PGconn* admin = PQconnectdb(peldor::testing::TestPgConnString().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    const char* params[] = {kDbName};
    PGresult* r = PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname=$1", 1, nullptr,
                               params, nullptr, nullptr, 0);
    const bool exists = PQntuples(r) > 0;
    PQclear(r);
    if (!exists) ExecOrFail(admin, std::string("CREATE DATABASE ") + kDbName);
    PQfinish(admin);

    std::ifstream in(RepoTop() + "/resources/sql/20_statedb.sql");
    ASSERT_TRUE(in) << "state schema not found under " << RepoTop();
    std::stringstream schema;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("\\connect", 0) != 0) schema << line << '\n';
    }
    PGconn* c = PQconnectdb(peldor::testing::TestPgConnString(kDbName).c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    ExecOrFail(c, schema.str());
    PQfinish(c);
  });
}

inline std::string ConnStr() {
  return peldor::testing::TestPgConnString(kDbName) + " search_path=peldor_db_schema";
}

// A plain handle on the test database, for seeding and checking outside the store under test.
inline std::unique_ptr<Dbpq> OpenPlain() {
  return dbpqOpen(
             ConnStr(), poolConfig{4, 2, 0},
             [](const base::Context& ctx, DbpqOrTx& db) { return getCurrentRevision(db, ctx); })
      .dbpq;
}

// Empties every table of the state store (metadata rows and links go with their parents).
inline void EmptyTables(DbpqOrTx& db) {
  for (const char* sql : {"DELETE FROM provider", "DELETE FROM counter",
                          "DELETE FROM rsrc_id_schema", "DELETE FROM rsrc_id_def"}) {
    auto [n, err] = db.exec(-1, sql);
    ASSERT_FALSE(err) << err.Text();
  }
}

// The number of rows of a table.
inline int64_t Count(DbpqOrTx& db, const std::string& table) {
  scannerInt64 s;
  base::Error err =
      db.queryRow([&](const Scanner& row) { return s.scan(row); }, "SELECT COUNT(*) FROM " + table);
  EXPECT_FALSE(err) << err.Text();
  return s.val;
}

// Runs a statement returning one id.
inline int64_t InsertId(DbpqOrTx& db, const std::string& sql, const SqlArgs& args = {}) {
  scannerInt64 s;
  base::Error err = db.queryRow([&](const Scanner& row) { return s.scan(row); }, sql, args);
  EXPECT_FALSE(err) << sql << ": " << err.Text();
  return s.val;
}

// A test with a clean state database and a store handle on it.
class SttdbPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    lock_ = std::make_unique<TestDbLock>();
    PrepareOnce();
    plain_ = OpenPlain();
    EmptyTables(*plain_);
    sttdb_ = OpenStateDb(ConnStr(), 4, 0, 2);
  }
  void TearDown() override {
    if (sttdb_) std::ignore = sttdb_->CloseSttDB();
    if (plain_) std::ignore = plain_->Close();
    lock_.reset();
  }

  std::unique_ptr<TestDbLock> lock_;
  std::unique_ptr<Dbpq> plain_;
  std::unique_ptr<StateDB> sttdb_;
};

}  // namespace peldor::dbs::sttdbtest
