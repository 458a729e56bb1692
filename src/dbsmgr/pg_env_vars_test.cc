/*
 * Runs the start-up handling against the real environment of the test process. Each test sets or
 * clears the variables it depends on, and those that would survive the call are removed by hand so
 * that they don't reach later tests.
 */
#include "dbsmgr/pg_env_vars.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "dbsmgr/log_capture_test_util.h"
#include "util/env_vars.h"

namespace peldor::dbsmgr {
namespace {

bool isSet(const char* name) { return getenv(name) != nullptr; }

// Two variables that must stay are set beside two that must go, so both outcomes are checked in
// one call.
TEST(HandlePGEnvVars, LogsEachVariableWithThePasswordMaskedAndUnsetsTheUnsupported) {
  setenv("PGHOST", "127.0.0.1", 1);
  setenv("PGPASSWORD", "hunter2-secret", 1);
  setenv("PGREQUIRESSL", "1", 1);
  setenv("PGLOCALEDIR", "/x", 1);
  LogCapture logs;
  EXPECT_FALSE(handlePGEnvVars(false));
  EXPECT_TRUE(isSet("PGHOST"));
  EXPECT_TRUE(isSet("PGPASSWORD"));
  EXPECT_FALSE(isSet("PGREQUIRESSL"));
  EXPECT_FALSE(isSet("PGLOCALEDIR"));
  const std::string log = logs.Text();
  EXPECT_EQ(log.find("hunter2-secret"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("name": "PGHOST", "value": "127.0.0.1")"), std::string::npos) << log;
  EXPECT_NE(
      log.find("Unsetting the Unsupported Postgres Environment variables is successfully done"),
      std::string::npos)
      << log;
  // The other two were already unset by the call.
  unsetenv("PGHOST");
  unsetenv("PGPASSWORD");
}

TEST(HandlePGEnvVars, TheContainerFlagKeepsEveryVariable) {
  setenv("PGREQUIRESSL", "1", 1);
  EXPECT_FALSE(handlePGEnvVars(true));
  EXPECT_TRUE(isSet("PGREQUIRESSL"));
  unsetenv("PGREQUIRESSL");
}

TEST(HandlePGEnvVars, NoVariablesIsSaidSo) {
  // Variables inherited from the machine would lead to the other branch. They are not put back
  // afterwards.
  for (const auto& [name, value] : util::GetEnvVarByPrefix("PG")) unsetenv(name.c_str());
  LogCapture logs;
  EXPECT_FALSE(handlePGEnvVars(false));
  EXPECT_NE(logs.Text().find("There are NO Postgres environment variables defined"),
            std::string::npos);
}

}  // namespace
}  // namespace peldor::dbsmgr
