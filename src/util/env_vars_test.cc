/*
 * Checks the prefix search and the removal against the real process environment. Each test sets
 * its own variables and removes them at the end, so that later tests do not see them.
 */
#include "util/env_vars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace peldor::util {
namespace {

TEST(EnvVarsTest, GetByPrefixKeepsTheWholeValue) {
  setenv("PELDORTEST_A", "x=y=z", 1);
  setenv("PELDORTEST_B", "", 1);
  // Differs from the prefix only in case, so the search must leave it out.
  setenv("peldortest_c", "lower", 1);
  auto vars = GetEnvVarByPrefix("PELDORTEST_");
  EXPECT_EQ(vars,
            (std::map<std::string, std::string>{{"PELDORTEST_A", "x=y=z"}, {"PELDORTEST_B", ""}}));
  EXPECT_TRUE(GetEnvVarByPrefix("").empty());

  std::vector<std::string> names{"PELDORTEST_A", "PELDORTEST_B", "peldortest_c"};
  EXPECT_FALSE(UnsetEnvVariables(names));
  EXPECT_TRUE(GetEnvVarByPrefix("PELDORTEST_").empty());
  EXPECT_EQ(std::getenv("peldortest_c"), nullptr);
}

TEST(EnvVarsTest, UnsetStopsAtTheFirstFailure) {
  setenv("PELDORTEST_LATER", "1", 1);
  // A name with "=" cannot be unset.
  std::vector<std::string> names{"BAD=NAME", "PELDORTEST_LATER"};
  EXPECT_TRUE(UnsetEnvVariables(names));
  // The bad name comes first, so the loop returns before it reaches this one.
  EXPECT_NE(std::getenv("PELDORTEST_LATER"), nullptr);
  unsetenv("PELDORTEST_LATER");
}

}  // namespace
}  // namespace peldor::util
