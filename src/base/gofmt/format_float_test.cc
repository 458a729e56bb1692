/*
 * Compares number formatting with the text Go gives. One table runs FormatFloat through its
 * formats, precisions and both widths, and a second test covers integers in several bases and a
 * boolean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/gofmt/strconv.h"

namespace peldor::base::gofmt {
namespace {

struct FormatFloatCase {
  double f;
  char format;
  // -1 asks for the fewest digits that identify the value. For 'g' a precision counts significant
  // digits, for 'e' and 'f' those after the point.
  int prec;
  // 32 rounds f to a float before its digits are chosen, so the same double can give a different
  // text than with 64.
  int bits;
  const char* want;
};

TEST(FormatFloatTest, MatchesGo) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rows worth keeping when this table changes: 1.5 and 2.5 both give "2" with no decimals, as
  // exact ties go to the even digit. -0.001 with two decimals keeps its sign though its digits
  // round to zero. 100 with 'g' and precision 2 turns to the exponent form because its exponent,
  // 2, reaches the precision. 999999 and 1e6 lie on either side of the shortest form's limit, and
  // 0.0001 and 0.00001 do so at the small end.
  const FormatFloatCase cases[] = {
      // 'g' shortest: the exponent form from 1e+06 up and below 1e-04.
      {1e6, 'g', -1, 64, "1e+06"},
      {1234567.0, 'g', -1, 64, "1.234567e+06"},
      {100000, 'g', -1, 64, "100000"},
      {999999, 'g', -1, 64, "999999"},
      {123456789.0, 'g', -1, 64, "1.23456789e+08"},
      {0.0001, 'g', -1, 64, "0.0001"},
      {0.00001, 'g', -1, 64, "1e-05"},
      {0.000123, 'g', -1, 64, "0.000123"},
      {0.1, 'g', -1, 64, "0.1"},
      {3.0, 'g', -1, 64, "3"},
      {-2.5, 'g', -1, 64, "-2.5"},
      {0.0, 'g', -1, 64, "0"},
      {-0.0, 'g', -1, 64, "-0"},
      {1e21, 'g', -1, 64, "1e+21"},
      {1e100, 'g', -1, 64, "1e+100"},
      {5e-324, 'g', -1, 64, "5e-324"},
      {1.7976931348623157e308, 'g', -1, 64, "1.7976931348623157e+308"},
      {0.1, 'g', -1, 32, "0.1"},
      {1e-7, 'g', -1, 64, "1e-07"},
      {0.000012345, 'g', -1, 64, "1.2345e-05"},
      {999999.9, 'g', -1, 64, "999999.9"},
      {1e6, 'G', -1, 64, "1E+06"},
      {1e6, 'g', -1, 32, "1e+06"},
      {123456.7, 'g', -1, 32, "123456.7"},
      {3.4028234663852886e38, 'g', -1, 32, "3.4028235e+38"},
      {static_cast<double>(0.1f), 'g', -1, 64, "0.10000000149011612"},
      {16777216.0, 'g', -1, 32, "1.6777216e+07"},
      // 'g' with a precision.
      {1234567.0, 'g', 3, 64, "1.23e+06"},
      {123.0, 'g', 3, 64, "123"},
      {1234.0, 'g', 3, 64, "1.23e+03"},
      {100.0, 'g', 2, 64, "1e+02"},
      {0.5, 'g', 0, 64, "0.5"},
      {1.0, 'g', 6, 64, "1"},
      // 'e'
      {1e6, 'e', -1, 64, "1e+06"},
      {1234.5678, 'e', -1, 64, "1.2345678e+03"},
      {1234.5678, 'e', 2, 64, "1.23e+03"},
      {0.0, 'e', -1, 64, "0e+00"},
      {0.0, 'e', 3, 64, "0.000e+00"},
      {1e-100, 'e', -1, 64, "1e-100"},
      // 'f'
      {1e21, 'f', -1, 64, "1000000000000000000000"},
      {0.000001, 'f', -1, 64, "0.000001"},
      {1.5, 'f', -1, 64, "1.5"},
      {1.5, 'f', 0, 64, "2"},
      {2.5, 'f', 0, 64, "2"},
      {3.14159, 'f', 2, 64, "3.14"},
      {0.001, 'f', 2, 64, "0.00"},
      {-0.001, 'f', 2, 64, "-0.00"},
      {100.0, 'f', 3, 64, "100.000"},
      {0.1, 'f', -1, 32, "0.1"},
      // Not numbers.
      {std::nan(""), 'g', -1, 64, "NaN"},
      {inf, 'g', -1, 64, "+Inf"},
      {-inf, 'f', 2, 64, "-Inf"},
  };
  for (const FormatFloatCase& c : cases) {
    // The inputs are printed with a failure, since the loop would otherwise not tell which row it
    // was.
    EXPECT_EQ(FormatFloat(c.f, c.format, c.prec, c.bits), c.want)
        << c.f << " " << c.format << " " << c.prec << " " << c.bits;
  }
}

TEST(FormatIntTest, Bases) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  // The magnitude of this value does not fit in int64_t, so it must be negated as unsigned.
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatInt(255, 16), "ff");
  // Other bases also write a minus sign and the magnitude, not the two's complement bits.
  EXPECT_EQ(FormatInt(-5, 2), "-101");
  EXPECT_EQ(FormatUint(std::numeric_limits<uint64_t>::max(), 36), "3w5e11264sgsf");
  EXPECT_EQ(FormatBool(true), "true");
}

}  // namespace
}  // namespace peldor::base::gofmt
