// Where the test PostgreSQL started by scripts/pg.sh is. Tests that need it call
// RequireTestPg() first: without a server it skips the test on a developer's machine and fails
// it under CI=true, so CI never passes by skipping the database.
#pragma once

#include <string>

namespace peldor::testing {

// libpq key=value settings for the test cluster's maintenance database ("postgres"), or for
// `dbname` when given; empty when scripts/pg.sh has not exported PELDOR_TEST_PGHOST.
std::string TestPgConnString(const std::string& dbname = "postgres");

// True when running under CI (CI=true).
bool UnderCI();

}  // namespace peldor::testing

// Skips the test when no test PostgreSQL is configured, or fails it under CI.
#define PELDOR_REQUIRE_PG()                                                               \
  do {                                                                                    \
    if (::peldor::testing::TestPgConnString().empty()) {                                  \
      if (::peldor::testing::UnderCI()) FAIL() << "no test PostgreSQL under CI=true";     \
      GTEST_SKIP() << "no test PostgreSQL: run the tests through scripts/test.sh";        \
    }                                                                                     \
  } while (0)
