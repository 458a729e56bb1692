/*
 * Runs tables of inputs and expected results through the text helpers, with the weight on the
 * edges: empty input, Unicode spaces, invalid UTF-8 and characters next to the letter ranges.
 * Expected pieces and trimmed texts are views of string literals, which live as long as the
 * program, so the tables can hold them without copies.
 */
#include "base/strings/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::strings {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(TrimSpace, GoEdgeCases) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // The rows mix spaces of two and three bytes at both ends, so trimming by a wrong width would
  // leave stray bytes or cut into the "x".
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"abc", "abc"},
      {" \t abc \r\n", "abc"},
      {"a b", "a b"},
      {"\u00a0\u3000x\u2009\u0085", "x"},                  // Unicode spaces at both ends
      {"\u2000\u200a\u2028\u2029\u202f\u205f\u1680", ""},  // all Unicode space
      {"\u00e9", "\u00e9"},                                // é is no space
      {"x\u00e9 ", "x\u00e9"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not space
      {" \xff x \xfe ", "\xff x \xfe"},    // invalid bytes stop the trimming
      {"\xc2 x", "\xc2 x"},                // nor is a lone lead byte half a space
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

TEST(IsSpace, MatchesGoUnicode) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680',
                     U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << static_cast<unsigned>(r);
  }
  // Near misses: U+200B comes right after the range U+2000..U+200A, and U+180E and U+FEFF are
  // invisible but do not count as space.
  for (char32_t r : {U'\0', U'a', U'\x1c', U'\u200b', U'\u180e', U'\ufeff'}) {
    EXPECT_FALSE(IsSpace(r)) << static_cast<unsigned>(r);
  }
}

TEST(Trim, CutsetsAtEitherEnd) {
  struct Case {
    std::string_view in, cutset, both, left, right;
  };
  // Each row lists the text, the cutset and the results of Trim, TrimLeft and TrimRight. The
  // literals with "\xff" before an "a" are split in two because a hex escape would otherwise take
  // the "a" as a further digit.
  const Case cases[] = {
      {"", " ", "", "", ""},
      {"  ", " \t", "", "", ""},
      {" \ta\t ", " \t", "a", "a\t ", " \ta"},
      {"xxaxx", "", "xxaxx", "xxaxx", "xxaxx"},
      {"ééaéé", "é", "a", "aéé", "ééa"},
      {"\xff"
       "a\xff",
       "\xef\xbf\xbd", "a", "a\xff",
       "\xff"
       "a"},  // U+FFFD takes invalid bytes
      {"\r\n line \r\n", "\r\n", " line ", " line \r\n", "\r\n line "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in, c.cutset), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in, c.cutset), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in, c.cutset), c.right) << c.in;
  }
}

TEST(Split, GoEdgeCases) {
  struct Case {
    std::string_view in, sep;
    Pieces want;
  };
  // An empty text gives one empty piece with a separator but none without. ":::" by "::" shows
  // that matching goes from the left: the first two colons are the separator and the third is left
  // over.
  const Case cases[] = {
      {"", ",", {""}},
      {"", "", {}},
      {"a", ",", {"a"}},
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a,", ",", {"", "a", ""}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a::b::", "::", {"a", "b", ""}},
      {":::", "::", {"", ":"}},
      {"abc", "", {"a", "b", "c"}},
      {"aé\xffz", "", {"a", "é", "\xff", "z"}},  // runes, an invalid byte alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.in, c.sep), c.want) << "\"" << c.in << "\" by \"" << c.sep << "\"";
  }
}

TEST(EqualFold, AsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  // "É" and "é" differ in UTF-8 only by 0x20 in their second byte (0x89 and 0xA9), so folding by
  // that bit alone would wrongly make them equal.
  const Case cases[] = {
      {"", "", true},
      {"Content-Type", "content-type", true},
      {"X-B3-TRACEID", "x-b3-traceid", true},
      {"abc", "abcd", false},
      {"[", "{", false},  // 0x5B and 0x7B differ only in the case bit but are no letters
      {"@", "`", false},
      {"É", "é", false},
      {"\u212a", "k", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " / " << c.b;
    // The comparison must not depend on the order of its arguments.
    EXPECT_EQ(EqualFold(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

// "É" in the first text and "é" in the second must come through unchanged, as must digits and
// signs; '[' is the character right after 'Z'.
TEST(CaseAscii, FoldsLettersAndLeavesTheRest) {
  EXPECT_EQ(ToLowerAscii("GET /Path?Q=1 É"), "get /path?q=1 É");
  EXPECT_EQ(ToUpperAscii("get /path?q=1 é"), "GET /PATH?Q=1 é");
  EXPECT_EQ(ToLowerAscii('Z'), 'z');
  EXPECT_EQ(ToUpperAscii('['), '[');
}

}  // namespace
}  // namespace peldor::base::strings
