/*
 * Checks the two character classes, then the wildcard parser built on IsAlphaNumericDot. The table
 * pairs each input with the core and both flags expected.
 */
#include "util/name_patterns.h"

#include <gtest/gtest.h>

namespace peldor::util {
namespace {

TEST(NamePatternsTest, CharacterClasses) {
  EXPECT_TRUE(IsAlphabeticUpperCase("HOST"));
  // all_of is true for an empty range, so the empty name needs its own test.
  EXPECT_FALSE(IsAlphabeticUpperCase(""));
  EXPECT_FALSE(IsAlphabeticUpperCase("Host"));
  // The underscore alone makes this fail.
  EXPECT_FALSE(IsAlphabeticUpperCase("GW_SPAN"));
  EXPECT_TRUE(IsAlphaNumericDot("cpu.usage.avg2"));
  EXPECT_FALSE(IsAlphaNumericDot(""));
  EXPECT_FALSE(IsAlphaNumericDot("cpu-usage"));
  EXPECT_FALSE(IsAlphaNumericDot("cpu usage"));
}

TEST(NamePatternsTest, ParseAlphaNumericDotWildcarded) {
  struct Case {
    const char* in;
    const char* core;
    bool leading;
    bool trailing;
  };
  // A rejected name must also come back without flags. "***" loses one "*" at each end, and the
  // one left over is not a name character.
  const Case cases[] = {
      {"", "", false, false},
      {"cpu.usage", "cpu.usage", false, false},
      {"*cpu.usage*", "cpu.usage", true, true},
      {"cpu.usage*", "cpu.usage", false, true},
      {"*cpu", "cpu", true, false},
      {"*", "", false, false},
      {"**", "", false, false},
      {"***", "", false, false},
      {"cpu*usage", "", false, false},
      {"cpu-usage", "", false, false},
      {"*cpu-usage*", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    WildcardedName got = ParseAlphaNumericDotWildcarded(c.in);
    EXPECT_EQ(got.core, c.core);
    EXPECT_EQ(got.leading, c.leading);
    EXPECT_EQ(got.trailing, c.trailing);
  }
}

}  // namespace
}  // namespace peldor::util
