/*
 * Pins how the bool, integer and float parsers treat accepted forms, malformed text and values too
 * large for the asked size. The number tests run on tables: a row holds the text, the settings,
 * the expected value and the exact error text, and one loop checks both results, so the value
 * returned beside an error is pinned too. What a table cannot express follows the loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/gofmt/strconv.h"

namespace peldor::base::gofmt {
namespace {

TEST(ParseBoolTest, GoWords) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) {
    const Result<bool> r = ParseBool(s);
    EXPECT_TRUE(r.value && !r.err) << s;
  }
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) {
    const Result<bool> r = ParseBool(s);
    EXPECT_TRUE(!r.value && !r.err) << s;
  }
  // "tRUE" must fail although "true", "True" and "TRUE" pass, so the match cannot simply ignore
  // case.
  for (const char* s : {"", "yes", "tRUE", "2"}) {
    const Result<bool> r = ParseBool(s);
    EXPECT_TRUE(r.err.Is(ErrSyntax())) << s;
  }
  EXPECT_EQ(ParseBool("yes").err.Text(), R"(strconv.ParseBool: parsing "yes": invalid syntax)");
}

// One ParseInt call and its outcome. Base 0 lets a prefix in the text choose the base; `want` is
// checked on failing rows too.
struct IntCase {
  const char* in;
  int base;
  int bits;
  int64_t want;
  const char* err;  // "" for none
};

TEST(ParseIntTest, FormsAndErrors) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // In these rows a value out of range comes back clamped to the nearest limit, while a malformed
  // text, base or size gives 0. "0x8000" is 32768, one above the 16-bit limit, so it returns 32767
  // with an error. Underscores pass with base 0, between digits or after a prefix: "-0x_1_0" is
  // -16, yet "1_000" fails in base 10. "08" fails because its leading 0 means octal.
  const IntCase cases[] = {
      {"0", 10, 64, 0, ""},
      {"-42", 10, 64, -42, ""},
      {"+42", 10, 64, 42, ""},
      {"9223372036854775807", 10, 64, kMax, ""},
      {"-9223372036854775808", 10, 64, kMin, ""},
      {"9223372036854775808", 10, 64, kMax,
       R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", 10, 64, kMin,
       R"(strconv.ParseInt: parsing "-9223372036854775809": value out of range)"},
      {"99999999999999999999999", 10, 0, kMax,
       R"(strconv.ParseInt: parsing "99999999999999999999999": value out of range)"},
      {"127", 10, 8, 127, ""},
      {"128", 10, 8, 127, R"(strconv.ParseInt: parsing "128": value out of range)"},
      {"-128", 10, 8, -128, ""},
      {"-129", 10, 8, -128, R"(strconv.ParseInt: parsing "-129": value out of range)"},
      {"-32768", 10, 16, -32768, ""},
      {"0x8000", 0, 16, 32767, R"(strconv.ParseInt: parsing "0x8000": value out of range)"},
      {"2147483648", 10, 32, 2147483647,
       R"(strconv.ParseInt: parsing "2147483648": value out of range)"},
      {"0x1F", 0, 64, 31, ""},
      {"0X1f", 0, 64, 31, ""},
      {"0b101", 0, 64, 5, ""},
      {"0o17", 0, 64, 15, ""},
      {"017", 0, 64, 15, ""},
      {"-0x_1_0", 0, 64, -16, ""},
      {"1_000", 0, 64, 1000, ""},
      {"ff", 16, 64, 255, ""},
      {"z", 36, 64, 35, ""},
      {"", 10, 64, 0, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-", 10, 64, 0, R"(strconv.ParseInt: parsing "-": invalid syntax)"},
      {"1_000", 10, 64, 0, R"(strconv.ParseInt: parsing "1_000": invalid syntax)"},
      {"1__0", 0, 64, 0, R"(strconv.ParseInt: parsing "1__0": invalid syntax)"},
      {"_10", 0, 64, 0, R"(strconv.ParseInt: parsing "_10": invalid syntax)"},
      {"10_", 0, 64, 0, R"(strconv.ParseInt: parsing "10_": invalid syntax)"},
      {"0x", 0, 64, 0, R"(strconv.ParseInt: parsing "0x": invalid syntax)"},
      {"08", 0, 64, 0, R"(strconv.ParseInt: parsing "08": invalid syntax)"},
      {"12a", 10, 64, 0, R"(strconv.ParseInt: parsing "12a": invalid syntax)"},
      {" 1", 10, 64, 0, R"(strconv.ParseInt: parsing " 1": invalid syntax)"},
      {"1.5", 10, 64, 0, R"(strconv.ParseInt: parsing "1.5": invalid syntax)"},
      {"-7", 1, 64, 0, R"(strconv.ParseInt: parsing "-7": invalid base 1)"},
      {"7", 10, 65, 0, R"(strconv.ParseInt: parsing "7": invalid bit size 65)"},
  };
  for (const IntCase& c : cases) {
    const Result<int64_t> r = ParseInt(c.in, c.base, c.bits);
    EXPECT_EQ(r.value, c.want) << c.in;
    EXPECT_EQ(r.err.Text(), c.err) << c.in;
  }
  // The error category must match as well as the text: 128 is well formed but too large for 8
  // signed bits, "x" is no number.
  EXPECT_TRUE(ParseInt("128", 10, 8).err.Is(ErrRange()));
  EXPECT_TRUE(ParseInt("x", 10, 8).err.Is(ErrSyntax()));
}

TEST(ParseUintTest, FormsAndErrors) {
  EXPECT_EQ(ParseUint("18446744073709551615", 10, 64).value, std::numeric_limits<uint64_t>::max());
  // One above 2^64 - 1; the value must stay at the maximum instead of wrapping to 0.
  const Result<uint64_t> over = ParseUint("18446744073709551616", 10, 64);
  EXPECT_EQ(over.value, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(over.err.Text(),
            R"(strconv.ParseUint: parsing "18446744073709551616": value out of range)");
  // The clamp follows the bit size, not the return type: 256 needs nine bits, so 255 comes back.
  const Result<uint64_t> byte = ParseUint("256", 10, 8);
  EXPECT_EQ(byte.value, 255u);
  EXPECT_TRUE(byte.err.Is(ErrRange()));
  EXPECT_EQ(ParseUint("-1", 10, 64).err.Text(),
            R"(strconv.ParseUint: parsing "-1": invalid syntax)");
  EXPECT_EQ(ParseUint("0xff", 0, 64).value, 255u);
}

// `want` is a double even when `bits` is 32; such rows hold the float result widened, which is
// exact.
struct ParseFloatCase {
  const char* in;
  int bits;
  double want;
  const char* err;
};

TEST(ParseFloatTest, FormsAndErrors) {
  const double inf = std::numeric_limits<double>::infinity();
  // Overflow gives a signed infinity with a range error, but underflow gives 0 with no error, as
  // "1e-400" shows. At 32 bits "3.4028235e38" rounds to the largest float. Hexadecimal text needs
  // a "p" exponent: "0x1.8P1" is 1.5 * 2 = 3, while "0x1.8" fails. Underscores must touch digits
  // or the prefix, so "1_23.50_0_0e+1_2" reads as 123.5e12, which is 1.235e14.
  const ParseFloatCase cases[] = {
      {"1.5", 64, 1.5, ""},
      {"-0.25", 64, -0.25, ""},
      {"+3", 64, 3, ""},
      {".5", 64, 0.5, ""},
      {"5.", 64, 5, ""},
      {"1e3", 64, 1000, ""},
      {"1E-2", 64, 0.01, ""},
      {"1_000.5", 64, 1000.5, ""},
      {"0x1p-2", 64, 0.25, ""},
      {"0x1.8P1", 64, 3, ""},
      {"0x_1p4", 64, 16, ""},
      {"-0x10p0", 64, -16, ""},
      {"inf", 64, inf, ""},
      {"+Inf", 64, inf, ""},
      {"-INFINITY", 64, -inf, ""},
      {"1e-400", 64, 0, ""},
      {"1e-320", 64, 1e-320, ""},
      {"1e-50", 32, 0, ""},
      {"1e308", 64, 1e308, ""},
      {"1e309", 64, inf, R"(strconv.ParseFloat: parsing "1e309": value out of range)"},
      {"-1e400", 64, -inf, R"(strconv.ParseFloat: parsing "-1e400": value out of range)"},
      {"1e39", 32, inf, R"(strconv.ParseFloat: parsing "1e39": value out of range)"},
      {"3.4028235e38", 32, 3.4028234663852886e38, ""},
      {"0x1p-149", 32, 1.401298464324817e-45, ""},
      {"0x1p128", 32, inf, R"(strconv.ParseFloat: parsing "0x1p128": value out of range)"},
      {"1e5_0", 64, 1e50, ""},
      {"0e999999", 64, 0, ""},
      {"1e-99999999", 64, 0, ""},
      {"0x1p-2000", 64, 0, ""},
      {"1_23.50_0_0e+1_2", 64, 1.235e14, ""},
      {"123_.5", 64, 0, R"(strconv.ParseFloat: parsing "123_.5": invalid syntax)"},
      {"123._5", 64, 0, R"(strconv.ParseFloat: parsing "123._5": invalid syntax)"},
      {"1.5e_+1", 64, 0, R"(strconv.ParseFloat: parsing "1.5e_+1": invalid syntax)"},
      {"0x1p1024", 64, inf, R"(strconv.ParseFloat: parsing "0x1p1024": value out of range)"},
      {"", 64, 0, R"(strconv.ParseFloat: parsing "": invalid syntax)"},
      {"abc", 64, 0, R"(strconv.ParseFloat: parsing "abc": invalid syntax)"},
      {"1e", 64, 0, R"(strconv.ParseFloat: parsing "1e": invalid syntax)"},
      {".", 64, 0, R"(strconv.ParseFloat: parsing ".": invalid syntax)"},
      {"1.2.3", 64, 0, R"(strconv.ParseFloat: parsing "1.2.3": invalid syntax)"},
      {"0x1.8", 64, 0, R"(strconv.ParseFloat: parsing "0x1.8": invalid syntax)"},
      {"1p3", 64, 0, R"(strconv.ParseFloat: parsing "1p3": invalid syntax)"},
      {"_1", 64, 0, R"(strconv.ParseFloat: parsing "_1": invalid syntax)"},
      {"1__0", 64, 0, R"(strconv.ParseFloat: parsing "1__0": invalid syntax)"},
      {"infin", 64, 0, R"(strconv.ParseFloat: parsing "infin": invalid syntax)"},
      {"+nan", 64, 0, R"(strconv.ParseFloat: parsing "+nan": invalid syntax)"},
      {" 1", 64, 0, R"(strconv.ParseFloat: parsing " 1": invalid syntax)"},
  };
  for (const ParseFloatCase& c : cases) {
    const Result<double> r = ParseFloat(c.in, c.bits);
    // Compared without tolerance, so a wrong last bit fails. NaN would never match and -0 equals
    // 0, hence the separate checks after the loop.
    EXPECT_EQ(r.value, c.want) << c.in;
    EXPECT_EQ(r.err.Text(), c.err) << c.in;
  }
  EXPECT_TRUE(std::isnan(ParseFloat("NaN", 64).value));
  EXPECT_TRUE(std::isnan(ParseFloat("nan", 32).value));
  // The float nearest 0.1, once widened, differs from the double 0.1, so this fails if the 32-bit
  // request is ignored.
  EXPECT_EQ(ParseFloat("0.1", 32).value, static_cast<double>(0.1f));
  EXPECT_TRUE(ParseFloat("1e309", 64).err.Is(ErrRange()));
  // Underflow keeps the sign; only signbit tells -0 from 0.
  EXPECT_TRUE(std::signbit(ParseFloat("-1e-400", 64).value));
}

}  // namespace
}  // namespace peldor::base::gofmt
