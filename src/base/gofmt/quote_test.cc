/*
 * Pins down the quoted forms of strings and runes and the U+ notation, using literal inputs and
 * results. The string table concentrates on the borders between printable text, escaped runes and
 * bytes that are not UTF-8. The other two tests call the single-rune functions directly.
 */
#include "base/gofmt/quote.h"

#include <gtest/gtest.h>

namespace peldor::base::gofmt {
namespace {

TEST(QuoteTest, MatchesGoQuote) {
  // Both members are std::string so that an input can contain a NUL byte; that row passes its
  // length of 3 explicitly, as the literal would otherwise end at the first byte.
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"a\"b\n", R"("a\"b\n")"},
      {"", R"("")"},
      {"back\\slash", R"("back\\slash")"},
      {"\a\b\f\r\t\v", R"("\a\b\f\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable runes stay
      {"\xff", R"("\xff")"},                                         // invalid byte
      {"a\xc3", R"("a\xc3")"},                                       // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                         // surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                                 // overlong
      {"\xc2\xa0", R"("\u00a0")"},                                   // no-break space
      {"\xc2\xad", R"("\u00ad")"},                                   // soft hyphen (format)
      {"\xe2\x80\xa8", R"("\u2028")"},                               // line separator
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                          // a real U+FFFD is printable
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},                       // language tag
      {"'", R"("'")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(QuoteTest, QuoteRune) {
  EXPECT_EQ(QuoteRune('a'), "'a'");
  EXPECT_EQ(QuoteRune('\''), R"('\'')");
  EXPECT_EQ(QuoteRune('"'), R"('"')");
  EXPECT_EQ(QuoteRune('\n'), R"('\n')");
  // 0x110000 is one past the last code point and comes out as the replacement character itself,
  // unescaped.
  EXPECT_EQ(QuoteRune(0x110000), R"('�')");
}

TEST(QuoteTest, FormatU) {
  EXPECT_EQ(FormatU(0), "U+0000");
  EXPECT_EQ(FormatU(0x41), "U+0041");
  EXPECT_EQ(FormatU(0xFFFD), "U+FFFD");
  EXPECT_EQ(FormatU(0x1F600), "U+1F600");
}

}  // namespace
}  // namespace peldor::base::gofmt
