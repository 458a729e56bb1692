/*
 * Checks AppendQuoted and AppendFloat byte for byte against literal texts, one table of cases for
 * each function. A case starts from an empty string, because both functions append to what the
 * string already holds. A mismatch doesn't end the loop, so the remaining cases still run, and the
 * streamed input tells which one failed.
 */
#include "base/json/escape.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace peldor::base::json {
namespace {

struct QuoteCase {
  std::string in;
  bool html;
  std::string want;
};

TEST(AppendQuoted, MatchesGoBytes) {
  const QuoteCase cases[] = {
      {"plain", true, R"("plain")"},
      {"", true, R"("")"},
      {"a\"b\\c", true, R"("a\"b\\c")"},
      {"\n\r\t", true, R"("\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), true, "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\b\f", true, R"("\u0008\u000c")"},
      {"<a&b>", true, R"("\u003ca\u0026b\u003e")"},
      {"<a&b>", false, R"("<a&b>")"},
      {"\u2028x\u2029", true, R"("\u2028x\u2029")"},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", true, "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a\xffz", true, R"("a\ufffdz")"},
      {"\xc3", true, R"("\ufffd")"},
      {"\xed\xa0\x80", true, R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate half
      {"\xc0\xaf", true, R"("\ufffd\ufffd")"},            // overlong slash
      {"\xf4\x90\x80\x80", true, R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendQuoted(out, c.in, c.html);
    EXPECT_EQ(out, c.want) << "input " << c.in;
  }
}

struct EscapeFloatCase {
  // Held as a double even when bits is 32; AppendFloat narrows it, so 1.0 / 3 prints as
  // 0.33333334.
  double v;
  int bits;
  std::string want;
};

TEST(AppendFloat, MatchesGoBytes) {
  // 1.5e-6 has digits "15" and exponent -6, so the point lands at -5 and five zeros follow "0.".
  const EscapeFloatCase cases[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {1, 64, "1"},
      {1.5, 64, "1.5"},
      {0.1, 64, "0.1"},
      {100, 64, "100"},
      {123456789, 64, "123456789"},
      {1e20, 64, "100000000000000000000"},
      {1.2345678901234567e20, 64, "123456789012345670000"},
      {1e20f, 32, "100000000000000000000"},
      {123.456, 64, "123.456"},
      {-0.00012, 64, "-0.00012"},
      {1.5e-6, 64, "0.0000015"},
      {999999999999999900000.0, 64, "999999999999999900000"},
      {1e21, 64, "1e+21"},
      {1.5e300, 64, "1.5e+300"},
      {0.000001, 64, "0.000001"},
      {0.0000001, 64, "1e-7"},
      {1.25e-10, 64, "1.25e-10"},
      {-2.5e-8, 64, "-2.5e-8"},
      {std::numeric_limits<double>::max(), 64, "1.7976931348623157e+308"},
      {5e-324, 64, "5e-324"},
      {0.1f, 32, "0.1"},
      {3.4028234663852886e38, 32, "3.4028235e+38"},
      {1e-7f, 32, "1e-7"},
      {16777216.0f, 32, "16777216"},
      {1.0 / 3, 32, "0.33333334"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFloat(out, c.v, c.bits);
    EXPECT_EQ(out, c.want) << c.v << " bits " << c.bits;
  }
}

}  // namespace
}  // namespace peldor::base::json
