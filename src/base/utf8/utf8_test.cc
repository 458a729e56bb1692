/*
 * Checks UTF-8 decoding from both ends through tables of texts with the expected rune and width,
 * then validation and encoding. The tables sit on the edges of the valid ranges, where a wrong
 * bound would show.
 */
#include "base/utf8/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace peldor::base::utf8 {
namespace {

struct Case {
  std::string text;
  char32_t rune;
  std::size_t width;
};

TEST(Utf8, DecodesTheFrontAsGoDoes) {
  const Case cases[] = {
      {"", RuneError, 0},
      {"a", 'a', 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBD", RuneError, 3},  // an encoded U+FFFD is valid
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", RuneError, 1},              // stray continuation byte
      {"\xC0\x80", RuneError, 1},          // overlong
      {"\xE0\x80\x80", RuneError, 1},      // overlong
      {"\xF0\x80\x80\x80", RuneError, 1},  // overlong
      {"\xED\xA0\x80", RuneError, 1},      // surrogate
      {"\xF4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
      {"\xE2\x82", RuneError, 1},          // cut short
      {"\xFF", RuneError, 1},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.text);
    EXPECT_EQ(d.rune, c.rune) << c.text;
    EXPECT_EQ(d.width, c.width) << c.text;
    // RuneError alone does not mean bad input: width 0 is an empty text, 1 an invalid byte, and 3
    // an encoded U+FFFD.
    EXPECT_EQ(d.Invalid(), c.rune == RuneError && c.width == 1) << c.text;
  }
}

TEST(Utf8, DecodesTheEnd) {
  // In the last case the look-back stops at E2, which needs three bytes but has two, so only the
  // final byte is reported, with width 1.
  const Case cases[] = {
      {"", RuneError, 0},
      {"xa", 'a', 1},
      {"x\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"x\x82\xAC", RuneError, 1},         // continuation bytes without a start
      {"\xE2\x82\xAC\x80", RuneError, 1},  // one continuation byte too many
      {"x\xE2\x82", RuneError, 1},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeLastRune(c.text);
    EXPECT_EQ(d.rune, c.rune) << c.text;
    EXPECT_EQ(d.width, c.width) << c.text;
  }
}

TEST(Utf8, ValidAndAppend) {
  EXPECT_TRUE(Valid(""));
  EXPECT_TRUE(Valid("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(Valid("caf\xC3"));
  // ED BF BF would be U+DFFF, the last surrogate.
  EXPECT_FALSE(Valid("\xED\xBF\xBF"));

  std::string out;
  // One rune of each encoded length, then a surrogate and a value past U+10FFFF, which both come
  // out as EF BF BD.
  for (char32_t r : {char32_t{'a'}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600},
                     char32_t{0xD800}, char32_t{0x110000}}) {
    AppendRune(out, r);
  }
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace peldor::base::utf8
