/*
 * Checks the option parser on good texts, on refused ones and on stray pieces. The good cases
 * compare whole mappings, so defaults are checked together with the named settings; the refused
 * ones compare a part of the message.
 */
#include "synthesis/synth_mapping.h"

#include <gtest/gtest.h>

namespace peldor::synthesis {
namespace {

struct MappingCase {
  const char* value;
  SynthMapping want;
};

// Counts have no lower bound in the parser, so 0 and -1 come through as given. The empty text
// gives the all-zero mapping, not the defaults.
TEST(SynthMapping, ParsesTextForms) {
  const MappingCase cases[] = {
      {"HOST", {"HOST", 5, 5, "FIXED", 10, 1200}},
      {"VM.r3.i10", {"VM", 3, 5, "FIXED", 10, 1200}},
      {"HOST.r10.c3.i30", {"HOST", 10, 3, "FIXED", 30, 1200}},
      {"HOST.r0.c0.sFIXED.e60", {"HOST", 0, 0, "FIXED", 10, 60}},
      {"HOST.r-1", {"HOST", -1, 5, "FIXED", 10, 1200}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SynthMapping m;
    base::Error err = m.UnmarshalFlag(c.value);
    EXPECT_FALSE(err) << c.value << ": " << err.Text();
    EXPECT_EQ(m, c.want) << c.value;
  }
}

TEST(SynthMapping, RefusesBadValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"HOST.i7", "Invalid value `7' for option `-i'"},
      {"HOST.x2", "unknown flag `x'"},
      {"CLUSTER", "Invalid value `CLUSTER' for option `-t'"},
      {"HOST.rx", "invalid argument for flag `-r'"},
      {"HOST.sRANDOM", "Invalid value `RANDOM' for option `-s'"},
      {"HOST..r1", "Error in parsing mapping with unknown flags - "},
      {"HOST.r", "expected argument for flag `-r'"},
  };
  for (const auto& [value, want] : cases) {
    // These values differ from the parser's defaults, so a mapping written before the error was
    // found would show.
    SynthMapping m{"VM", 1, 1, "FIXED", 1, 1};
    base::Error err = m.UnmarshalFlag(value);
    ASSERT_TRUE(err) << value;
    EXPECT_NE(err.Text().find(want), std::string::npos) << value << ": " << err.Text();
    EXPECT_EQ(m, (SynthMapping{"VM", 1, 1, "FIXED", 1, 1})) << "unchanged on error: " << value;
  }
}

// Two dots at the end leave two empty pieces, which join to a single bar.
TEST(SynthMapping, JoinsEveryStrayPiece) {
  SynthMapping m;
  base::Error err = m.UnmarshalFlag("HOST..");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Error in parsing mapping with unknown flags - |");
}

}  // namespace
}  // namespace peldor::synthesis
