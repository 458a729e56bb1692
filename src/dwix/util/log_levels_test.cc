/*
 * Checks the two tables of log levels against each other: which names may be set, which logger
 * level and name each one gives, and what that level reads back as. Refused names are tried on
 * both the validity check and the lookup, so the two must agree on them.
 */
#include "dwix/util/log_levels.h"

#include <gtest/gtest.h>

#include <string_view>

namespace peldor::dwix::util {
namespace {

TEST(DwixLogLevelTest, OnlyTheFiveSettableNamesAreValidAsWritten) {
  for (std::string_view level : {"ERROR", "WARNING", "INFO", "VERBOSE", "TRIVIA"}) {
    EXPECT_TRUE(IsValidDwixLogLevel(level)) << level;
  }
  for (std::string_view level : {"NONE", "warning", "warn", "Error", "DEBUG", "", "INFO "}) {
    EXPECT_FALSE(IsValidDwixLogLevel(level)) << '"' << level << '"';
    EXPECT_FALSE(LoggerLevelOf(level)) << '"' << level << '"';
  }
}

TEST(DwixLogLevelTest, SettingThenReadingBackFollowsTheTable) {
  struct Case {
    std::string_view set;
    std::string_view loggerName;
    std::string_view readBack;
  };
  for (const Case& c : {Case{"ERROR", "error", "ERROR"}, Case{"WARNING", "warn", "WARNING"},
                        Case{"INFO", "info", "INFO"}, Case{"VERBOSE", "debug", "VERBOSE"},
                        Case{"TRIVIA", "debug", "VERBOSE"}}) {
    auto logger = LoggerLevelOf(c.set);
    ASSERT_TRUE(logger) << c.set;
    EXPECT_EQ(logger->name, c.loggerName);
    // The logger's own parser has to turn the name into the same level, so the two halves of a
    // LoggerLevel cannot disagree.
    EXPECT_EQ(plogger::IsValidLevel(logger->name), logger->level) << c.set;
    EXPECT_EQ(DwixLogLevelOf(logger->level), c.readBack);
  }
}

TEST(DwixLogLevelTest, EveryLevelFromErrorUpReadsAsError) {
  for (plogger::Level level :
       {plogger::Level::DPanic, plogger::Level::Panic, plogger::Level::Fatal}) {
    EXPECT_EQ(DwixLogLevelOf(level), "ERROR");
  }
  // The cast makes a level outside the named ones, which is how "NONE" is reached.
  EXPECT_EQ(DwixLogLevelOf(static_cast<plogger::Level>(42)), "NONE");
}

}  // namespace
}  // namespace peldor::dwix::util
