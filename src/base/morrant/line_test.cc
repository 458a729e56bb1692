/*
 * Compares whole formatted lines with exact expected text, then checks the refusals, the reuse of
 * a tag list and the host name. The table test sends each case through Line, which reports an
 * unexpected refusal as a failure of its own.
 */
#include "base/morrant/line.h"

#include <gtest/gtest.h>

#include <vector>

namespace peldor::base::morrant {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a string.
std::string Line(std::string_view name, double value, int64_t ts, std::string_view source,
                 std::vector<Tag> tags = {}) {
  std::string out;
  Error err = AppendLine(out, name, value, ts, source, tags);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

struct LineCase {
  // Printed when the case fails, as the loop gives no other sign of which row it was on.
  const char* what;
  std::string name;
  double value;
  int64_t ts;
  std::string source;
  std::vector<Tag> tags;
  std::string want;
};

// Each row varies one thing and leaves the rest plain. A delta sign inside a name gives three
// dashes because the filter works on its three bytes one at a time, and a tilde at the end gives
// one because it is kept only as a prefix. The values 2.5e-7 and 1e21 are ones a shortest format
// would otherwise write with an exponent.
TEST(MorrantLine, FormatsNamesValuesAndTags) {
  const std::vector<LineCase> cases = {
      {"blank in the name", "cpu usage", 1, 5, "s", {}, "\"cpu-usage\" 1 5 source=\"s\"\n"},
      {"delta sign and tilde kept",
       "\xE2\x88\x86~a b",
       1,
       5,
       "s",
       {},
       "\"\xE2\x88\x86~a-b\" 1 5 source=\"s\"\n"},
      {"greek delta kept", "\xCE\x94x", 1, 5, "s", {}, "\"\xCE\x94x\" 1 5 source=\"s\"\n"},
      {"delta sign inside replaced byte by byte",
       "a\xE2\x88\x86",
       1,
       5,
       "s",
       {},
       "\"a---\" 1 5 source=\"s\"\n"},
      {"kept punctuation", "a,b-c.d/e_f~", 1, 5, "s", {}, "\"a,b-c.d/e_f-\" 1 5 source=\"s\"\n"},
      {"tenth", "m", 0.1, 5, "s", {}, "\"m\" 0.1 5 source=\"s\"\n"},
      {"whole number", "m", 3.0, 5, "s", {}, "\"m\" 3 5 source=\"s\"\n"},
      {"small without exponent", "m", 2.5e-7, 5, "s", {}, "\"m\" 0.00000025 5 source=\"s\"\n"},
      {"large without exponent",
       "m",
       1e21,
       5,
       "s",
       {},
       "\"m\" 1000000000000000000000 5 source=\"s\"\n"},
      {"negative", "m", -42.5, 5, "s", {}, "\"m\" -42.5 5 source=\"s\"\n"},
      {"timestamp 0 left out", "m", 1, 0, "s", {}, "\"m\" 1 source=\"s\"\n"},
      {"tag value trimmed and quotes escaped",
       "m",
       1,
       5,
       "s",
       {{"k", " a\"b "}},
       "\"m\" 1 5 source=\"s\" \"k\"=\"a\\\"b\"\n"},
      {"tag value of spaces sent trimmed to nothing",
       "m",
       1,
       5,
       "s",
       {{"k", "   "}},
       "\"m\" 1 5 source=\"s\" \"k\"=\"\"\n"},
      {"line feed inside a value",
       "m",
       1,
       5,
       "s",
       {{"k", "a\nb"}},
       "\"m\" 1 5 source=\"s\" \"k\"=\"a\\nb\"\n"},
      {"backslash kept as it stands",
       "m",
       1,
       5,
       "s",
       {{"k", "C:\\"}},
       "\"m\" 1 5 source=\"s\" \"k\"=\"C:\\\"\n"},
      {"tag key sanitised",
       "m",
       1,
       5,
       "s",
       {{"a key", "v"}},
       "\"m\" 1 5 source=\"s\" \"a-key\"=\"v\"\n"},
      {"source trimmed and escaped",
       "m",
       1,
       5,
       " it's \"x\" ",
       {},
       "\"m\" 1 5 source=\"it's \\\"x\\\"\"\n"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(Line(c.name, c.value, c.ts, c.source, c.tags), c.want) << c.what;
  }
}

TEST(MorrantLine, RefusesEmptyNameAndEmptyTagValueWritingNothing) {
  // Starts with content, so the last check shows that a refusal neither adds to the string nor
  // clears what was there.
  std::string out = "kept\n";
  Error err = AppendLine(out, "", 1, 5, "s", {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find(kEmptyMetricName), std::string::npos);
  // The empty value comes second on purpose: a formatter that checked tags while writing them
  // would already have appended the name, the value and the "ok" tag.
  const std::vector<Tag> empty = {{"ok", "v"}, {"k", ""}};
  err = AppendLine(out, "m", 1, 5, "s", empty);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find(kBlankTagValue), std::string::npos);
  EXPECT_EQ(out, "kept\n");
}

TEST(MorrantTags, LaterWriteWinsAndClearReuses) {
  Tags tags;
  tags.Set("a", "1");
  tags.Set("b", "2");
  // Replaces the value in place, so "a" stays first and the size stays 2.
  tags.Set("a", "3");
  ASSERT_EQ(tags.View().size(), 2u);
  EXPECT_EQ(tags.View()[0].key, "a");
  EXPECT_EQ(tags.View()[0].value, "3");
  tags.Clear();
  EXPECT_TRUE(tags.View().empty());
  // The first entry still holds "a" and "3" from before the Clear; both strings must be
  // overwritten for "c" to show.
  tags.Set("c", "4");
  ASSERT_EQ(tags.View().size(), 1u);
  EXPECT_EQ(tags.View()[0].key, "c");
}

TEST(MorrantLine, HostNameIsNeverEmpty) { EXPECT_FALSE(HostName().empty()); }

}  // namespace
}  // namespace peldor::base::morrant
