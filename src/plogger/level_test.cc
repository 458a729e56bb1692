/*
 * Checks that names map to levels and back, and that AtomicLevel compares against its current
 * threshold; the lower-case names are fed through the same lookup callers use, so both directions
 * must agree.
 */
#include "plogger/level.h"

#include <gtest/gtest.h>

namespace peldor::plogger {
namespace {

TEST(IsValidLevel, AcceptsNamesInAnyCase) {
  const struct {
    const char* name;
    // No value marks a name that must be refused: "warning" is no alias of "warn", and the space
    // in " info" is not trimmed.
    std::optional<Level> want;
  } cases[] = {
      {"debug", Level::Debug},   {"info", Level::Info},     {"warn", Level::Warn},
      {"Warn", Level::Warn},     {"WARN", Level::Warn},     {"eRRoR", Level::Error},
      {"dpanic", Level::DPanic}, {"PANIC", Level::Panic},   {"fatal", Level::Fatal},
      {"", Level::Info},         {"verbose", std::nullopt}, {"warning", std::nullopt},
      {" info", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidLevel(c.name), c.want) << '"' << c.name << '"';
}

TEST(LevelName, IsTheCapitalName) {
  EXPECT_EQ(LevelName(Level::Debug), "DEBUG");
  EXPECT_EQ(LevelName(Level::DPanic), "DPANIC");
  EXPECT_EQ(LevelName(Level::Fatal), "FATAL");
}

TEST(LowerLevelName, IsTheNameCallersUse) {
  const std::string_view names[] = {"debug", "info", "warn", "error", "dpanic", "panic", "fatal"};
  for (const std::string_view name : names) {
    const std::optional<Level> level = IsValidLevel(name);
    // Stops the test on a missing value, since the next line dereferences it.
    ASSERT_TRUE(level) << name;
    EXPECT_EQ(LowerLevelName(*level), name);
  }
}

TEST(AtomicLevel, AdmitsItsLevelAndAbove) {
  AtomicLevel level(Level::Warn);
  EXPECT_FALSE(level.Enabled(Level::Info));
  EXPECT_TRUE(level.Enabled(Level::Warn));
  EXPECT_TRUE(level.Enabled(Level::Fatal));
  // The threshold drops from 1 to -1 in place, so Debug, which is -1, now passes.
  level.Set(Level::Debug);
  EXPECT_TRUE(level.Enabled(Level::Debug));
}

}  // namespace
}  // namespace peldor::plogger
