// Where the test PostgreSQL started by scripts/pg.sh is. Tests that need it call
// RequireTestPg() first: without a server it skips the test on a developer's machine and fails
// it under CI=true, so CI never passes by skipping the database.
//
// scripts/test.sh starts several clusters and CTest gives each pg test one of them (its
// "postgres" resource); a test program run on its own uses the one of PELDOR_TEST_PGPORT and
// PELDOR_PG_DIR, as scripts/pg.sh env sets them.
#pragma once

#include <cstdint>
#include <string>

namespace peldor::testing {

// libpq key=value settings for the test cluster's maintenance database ("postgres"), or for
// `dbname` when given; empty when scripts/pg.sh has not exported PELDOR_TEST_PGHOST, or when
// CTest names a cluster scripts/test.sh did not start.
std::string TestPgConnString(const std::string& dbname = "postgres");

// The test cluster's port and the user the tests connect as.
int TestPgPort();
std::string TestPgUser();

// The directory scripts/pg.sh keeps the test cluster in (its PELDOR_PG_DIR).
std::string TestPgDir();

// True when running under CI (CI=true).
bool UnderCI();

// Stops and starts the test cluster on its port (scripts/pg.sh restart in TestPgDir(), or
// pg.sh's own default cluster when none is set); true once it is up again.
bool RestartTestPg();

// The test cluster's server log from the moment this is made, so a test reads what the server
// said during its own steps. The server writes a statement's error there before it answers the
// client, so the line is in by the time the failing call returns.
class TestPgLog {
 public:
  TestPgLog();
  // What the server wrote since; empty when the log cannot be read.
  std::string Text() const;
  // Where the log is, for failure messages.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::uintmax_t start_ = 0;
};

}  // namespace peldor::testing

// Skips the test when no test PostgreSQL is configured, or fails it under CI.
#define PELDOR_REQUIRE_PG()                                                           \
  do {                                                                                \
    if (::peldor::testing::TestPgConnString().empty()) {                              \
      if (::peldor::testing::UnderCI()) FAIL() << "no test PostgreSQL under CI=true"; \
      GTEST_SKIP() << "no test PostgreSQL: run the tests through scripts/test.sh";    \
    }                                                                                 \
  } while (0)
