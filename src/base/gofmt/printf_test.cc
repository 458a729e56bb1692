/*
 * Checks the Go-style formatting functions against literal expected strings. Most rows sit in a
 * table of format, operands and result that one loop feeds to Sprintf, while separate tests cover
 * times, broken formats, the spacing rules of Sprint and SprintLine, and number localization. For
 * the last of these a small grouping localizer is passed in, and the expected text shows which
 * operands went through it. The tests share no state, so they can run in any order.
 */
#include "base/gofmt/printf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace peldor::base::gofmt {
namespace {

struct PrintfCase {
  const char* format;
  std::vector<Arg> args;
  const char* want;
};

// Each expectation is what Go's fmt.Sprintf prints for the same format and operands.
TEST(PrintfTest, MatchesGoSprintf) {
  const double inf = std::numeric_limits<double>::infinity();
  // A leftover operand is appended as an EXTRA mark, a missing one becomes MISSING, and a wrong
  // type prints the verb with type and value. Ties round to even, so 2.5 gives 2 and 3.5 gives 4
  // under %.0f. Zero padding goes after the sign, as in -003.142, but infinity is padded with
  // spaces.
  const PrintfCase cases[] = {
      {"%s %d %v %%", {"a", 3, true}, "a 3 true %"},
      {"a %s b %s", {"x"}, "a x b %!s(MISSING)"},
      {"%d %d", {1}, "1 %!d(MISSING)"},
      {"%s", {"a", "b", 7}, "a%!(EXTRA string=b, int=7)"},
      {"", {Error()}, "%!(EXTRA <nil>)"},
      {"%d", {"hi"}, "%!d(string=hi)"},
      {"%z", {5}, "%!z(int=5)"},
      {"%d", {true}, "%!d(bool=true)"},
      {"%s", {int64_t{5}}, "%!s(int64=5)"},
      {"x %", {}, "x %!(NOVERB)"},
      {"100%%", {}, "100%"},
      {"%5.2f|%-5d|%05d", {3.14159, 42, -42}, " 3.14|42   |-0042"},
      {"%x %#x %X %o %b", {255, 255, "hi", 8, 5}, "ff 0xff 6869 10 101"},
      {"%q", {"a\"b\n"}, R"("a\"b\n")"},
      {"%v %v %v %v", {1e6, 0.00001, 100000.0, 0.5}, "1e+06 1e-05 100000 0.5"},
      {"%.2f %.0f %.0f %f", {2.0, 2.5, 3.5, 1.0}, "2.00 2 4 1.000000"},
      {"%e %G", {1234.5678, 1e-7}, "1.234568e+03 1E-07"},
      {"%+d % d %+.1f", {5, 5, 1.25}, "+5  5 +1.2"},
      {"%08.3f|%6.2f|%f|%+v", {-3.14159, inf, std::nan(""), inf}, "-003.142|  +Inf|NaN|+Inf"},
      {"%v|%s", {Error(), Error::New("boom")}, "<nil>|boom"},
      {"%T %T %T %T", {1.5, "x", 2.5f, uint8_t{1}}, "float64 string float32 uint8"},
      {"%.3s|%5s|%-4s|", {"abcdef", "ab", "ab"}, "abc|   ab|ab  |"},
      {"%*d|%-*d|", {5, 42, 3, 7}, "   42|7  |"},
      {"%c%c %U", {65, 0x263A, 0x1F600}, "A\u263a U+1F600"},
      {"%v", {Arg::Value("[]string", "[a b]")}, "[a b]"},
      {"%d", {Arg::Value("[]string", "[a b]")}, "%!d([]string=[a b])"},
      {"%v", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
  };
  for (const PrintfCase& c : cases) {
    EXPECT_EQ(Sprintf(c.format, c.args), c.want) << c.format;
  }
}

TEST(PrintfTest, TimesPrintAsGoTimeString) {
  auto t = ParseRFC3339("2023-11-19T08:05:03.5Z");
  // The assertion ends the test on a parse failure, before t.value is read.
  ASSERT_FALSE(t.err);
  EXPECT_EQ(Sprintf("at %v", t.value), "at 2023-11-19 08:05:03.5 +0000 UTC");
}

// Hostile formats end in marks, never in a crash or a read past the text.
TEST(PrintfTest, MalformedFormatsPrintMarks) {
  // The oversized width consumes no operand, so the 1 comes back as EXTRA. In the third call the
  // string is used up as the width, and the 1 is still left for %d.
  EXPECT_EQ(Sprintf("%9999999d", 1), "%!(NOVERB)%!(EXTRA int=1)");
  EXPECT_EQ(Sprintf("%.", 1), "%!(NOVERB)%!(EXTRA int=1)");
  EXPECT_EQ(Sprintf("%*d", "w", 1), "%!(BADWIDTH)1");
  EXPECT_EQ(Sprintf("%\xff", 1), "%!\xef\xbf\xbd(int=1)");
  EXPECT_EQ(Sprintf("%-"), "%!(NOVERB)");
}

TEST(PrintfTest, SprintSpacesOperandsAsGoDoes) {
  const std::vector<Arg> args = {"a", 1, 2, "b", true};
  // Sprint puts a space between two operands when neither is a string: 1 and 2 are split, but 2
  // and "b" are not.
  EXPECT_EQ(Sprint(args), "a1 2btrue");
  EXPECT_EQ(SprintLine(args), "a 1 2 b true");
  EXPECT_EQ(Sprint({}), "");
}

class Grouping : public NumberLocalizer {
 public:
  std::string Localize(std::string_view number) const override {
    std::string s(number);
    size_t end = s.find('.');
    if (end == std::string::npos) end = s.size();
    const size_t begin = s.front() == '-' ? 1 : 0;
    // Commas go in from right to left, so an insertion doesn't shift the positions still to come.
    // For -9876543.25 the point is at 8, giving commas at 5 and then 2. Stopping at begin + 3
    // keeps a comma from landing directly after the sign.
    for (size_t i = end; i > begin + 3; i -= 3) s.insert(i - 3, 1, ',');
    return s;
  }
};

TEST(PrintfTest, LocalizerWritesDecimalNumbersOnly) {
  const Grouping grouping;
  // The string "12345" and the exponent form 1e+21 would both gain a comma if they reached the
  // localizer, so these operands show that they bypass it.
  const std::vector<Arg> args = {1234567, -9876543.25, 255, "12345", 1e21};
  EXPECT_EQ(Sprintf("%d %.2f %x %s %v", args, &grouping), "1,234,567 -9,876,543.25 ff 12345 1e+21");
}

}  // namespace
}  // namespace peldor::base::gofmt
