// Proves the database road: the test PostgreSQL is up and reachable through libpq.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "testing/pg.h"

namespace peldor::testing {
namespace {

TEST(TestPostgres, AnswersAQuery) {
  PELDOR_REQUIRE_PG();
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(TestPgConnString().c_str()),
                                                    &PQfinish);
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

}  // namespace
}  // namespace peldor::testing
