// For the time-series store's PostgreSQL tests (here and in dbs_procs): a schema of the test
// process in the database "peldor_db", holding the time-series tables of resources/sql, made
// afresh by each test. Partitions are children of the schema's own stats_data, so tests of
// other programs running beside them on the same cluster never see each other's partitions.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/tsdb.h"
#include "introspect/snapshot.h"
#include "testing/pg.h"
#include "testing/source_root.h"

namespace peldor::dbs::tsdbtest {

// Named once per test process: a death test's child keeps using its parent's schema.
inline const std::string& Schema() {
  static const std::string schema = "tsdb_test_" + std::to_string(getpid());
  return schema;
}

// The repository's top directory. Not taken from __FILE__, which a compiler cache may make
// relative to the build directory.
inline std::string RepoTop() { return peldor::testing::SourceRoot(); }

// A libpq connection of the test on peldor_db, with the schema first on its search path.
class PgConn {
 public:
  PgConn()
      : c_(PQconnectdb((peldor::testing::TestPgConnString("peldor_db") +
                        " options='-c search_path=" + Schema() + "'")
                           .c_str())) {
    EXPECT_EQ(PQstatus(c_), CONNECTION_OK) << PQerrorMessage(c_);
  }
  ~PgConn() { PQfinish(c_); }
  PgConn(const PgConn&) = delete;
  PgConn& operator=(const PgConn&) = delete;

  // Runs a statement; fails the test when it fails.
  void Exec(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(c_);
    PQclear(r);
  }
  // The first column of every row.
  std::vector<std::string> Column(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c_);
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
  }
  // The names of the partitions of stats_data, sorted.
  std::vector<std::string> Partitions() {
    return Column(
        "SELECT inhrelid::regclass::text FROM pg_inherits WHERE "
        "inhparent='stats_data'::regclass ORDER BY 1");
  }

 private:
  PGconn* c_;
};

// Drops the schema with every partition and row of an earlier test, and loads the time-series
// tables into it afresh.
inline void ResetSchema() {
  std::ifstream in(RepoTop() + "/resources/sql/30_tsdb.sql");
  ASSERT_TRUE(in) << "time-series schema not found under " << RepoTop();
  std::stringstream schema;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\\connect", 0) == 0) continue;
    for (size_t at = line.find("peldor_db_schema"); at != std::string::npos;
         at = line.find("peldor_db_schema", at)) {
      line.replace(at, std::string("peldor_db_schema").size(), Schema());
    }
    schema << line << '\n';
  }
  PGconn* c = PQconnectdb(peldor::testing::TestPgConnString("peldor_db").c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  for (const std::string& sql : {"DROP SCHEMA IF EXISTS " + Schema() + " CASCADE", schema.str()}) {
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
  }
  PQfinish(c);
}

inline void DropSchema() {
  PGconn* c = PQconnectdb(peldor::testing::TestPgConnString("peldor_db").c_str());
  PQclear(PQexec(c, "SET client_min_messages=warning"));
  PQclear(PQexec(c, ("DROP SCHEMA IF EXISTS " + Schema() + " CASCADE").c_str()));
  PQfinish(c);
}

// The store's connection string: the schema's tables, plus `extra` items.
inline std::string ConnStr(const std::string& extra = "") {
  return peldor::testing::TestPgConnString("peldor_db") + " search_path=" + Schema() + " " + extra;
}

// A handle on the schema; the revision is not read (the schema has no revision table).
inline std::unique_ptr<Dbpq> OpenDbpq(const std::string& extra = "") {
  return dbpqOpen(ConnStr(extra), poolConfig{4, 2, 0},
                  [](const base::Context&, DbpqOrTx&) {
                    return base::Result<std::string>{"test", {}};
                  })
      .dbpq;
}

// What tests look at inside a store: the partitioned table, the countdown to the next size check
// and the resource-address cache.
struct Internals {
  static tsdbTable& Table(Tsdb& t) { return *t.tblRaw_; }
  static std::atomic<int64_t>& NumDPsUntilEvalTsdbSize(Tsdb& t) {
    return t.numDPsUntilEvalTsdbSize_;
  }
  static simpleCacheOfRsrcAddrs& CacheRsrcAddrs(Tsdb& t) { return *t.cacheRsrcAddrs_; }
};

// A store on the schema with the built-in configuration.
inline std::shared_ptr<Tsdb> OpenStore(base::Clock& clock, const std::string& extra = "",
                                       TsdbConfig cfg = TsdbConfigDefault()) {
  return newTsdb(OpenDbpq(extra), "test", std::move(cfg), clock);
}

// The value of a gauge by its registry name; NaN when it is not registered.
inline double GaugeValue(const std::string& registryName) {
  double value = std::numeric_limits<double>::quiet_NaN();
  introspect::FullTelemetrySnapshot(
      [&](const std::string& name, const introspect::MetricSnapshot& snapshot) {
        if (name != registryName) return;
        if (const auto* g = dynamic_cast<const introspect::GaugeSnapshot*>(&snapshot)) {
          value = g->GaugeVal();
        }
      });
  return value;
}

// Unix seconds of a name's bounds as a partition name of stats_data.
inline std::string PartName(int64_t begin, int64_t endEx) {
  return "stats_data_" + std::to_string(begin) + "_" + std::to_string(endEx);
}

// Creates a partition by hand, as another process would.
inline void CreatePartition(PgConn& c, int64_t begin, int64_t endEx) {
  c.Exec(tableStatsData().CreateTablePartition10(PartName(begin, endEx),
                                                 FormatTimestamp(base::FromUnix(begin)),
                                                 FormatTimestamp(base::FromUnix(endEx))));
}

}  // namespace peldor::dbs::tsdbtest
