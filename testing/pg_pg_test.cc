// Proves the database road: the test PostgreSQL is up and reachable through libpq.
#include "testing/pg.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace peldor::testing {
namespace {

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// A connection to the test's cluster; its status tells whether it was made.
Conn Connect() { return {PQconnectdb(TestPgConnString().c_str()), &PQfinish}; }

TEST(TestPostgres, AnswersAQuery) {
  PELDOR_REQUIRE_PG();
  const Conn conn = Connect();
  ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
  std::unique_ptr<PGresult, decltype(&PQclear)> res(
      PQexecParams(conn.get(), "SELECT $1::int + 1", 1, nullptr,
                   std::array<const char*, 1>{"41"}.data(), nullptr, nullptr, 0),
      &PQclear);
  ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
  EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), "42");
  std::unique_ptr<PGresult, decltype(&PQclear)> version(
      PQexec(conn.get(), "SHOW server_version_num"), &PQclear);
  EXPECT_GE(std::atoi(PQgetvalue(version.get(), 0, 0)), 150000);
}

// The server answering is the cluster the test was given, so a restart of that cluster's
// directory restarts this server.
TEST(TestPostgres, IsTheClusterOfItsDirectory) {
  PELDOR_REQUIRE_PG();
  const Conn conn = Connect();
  ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
  std::unique_ptr<PGresult, decltype(&PQclear)> res(
      PQexec(conn.get(), "SELECT current_setting('port'), current_setting('data_directory')"),
      &PQclear);
  ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
  EXPECT_EQ(std::atoi(PQgetvalue(res.get(), 0, 0)), TestPgPort());
  if (TestPgDir().empty()) return;  // a program run on its own, on pg.sh's default cluster
  EXPECT_EQ(std::filesystem::weakly_canonical(PQgetvalue(res.get(), 0, 1)),
            std::filesystem::weakly_canonical(std::filesystem::path(TestPgDir()) / "data"));
}

}  // namespace
}  // namespace peldor::testing
