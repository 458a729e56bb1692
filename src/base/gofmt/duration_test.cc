/*
 * Pins the duration text to Go's form in both directions. Tables cover formatting, accepted input
 * and exact error messages, with both ends of the 64-bit range among them, and a last test sends
 * values through the formatter and back.
 */
#include "base/gofmt/duration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace peldor::base::gofmt {
namespace {

using namespace std::chrono_literals;

TEST(DurationTest, Format) {
  // The last two rows are the ends of the range. The smallest value has a magnitude that does not
  // fit in int64_t, so it exercises the unsigned negation.
  const std::pair<Duration, const char*> cases[] = {
      {0s, "0s"},
      {1ns, "1ns"},
      {1100ns, "1.1\u00b5s"},
      {1us, "1\u00b5s"},
      {300ms, "300ms"},
      {2200us, "2.2ms"},
      {1500ms, "1.5s"},
      {90s, "1m30s"},
      {Duration(5400s), "1h30m0s"},
      {-Duration(5400s), "-1h30m0s"},
      {3h, "3h0m0s"},
      {Duration(4000s + 1ns), "1h6m40.000000001s"},
      {Duration(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {Duration(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(FormatDuration(d), want) << want;
}

TEST(DurationTest, Parse) {
  // "1.0000000001s" carries a tenth of a nanosecond, which is truncated and not refused.
  // "-9223372036854775808ns" is accepted although the same number without its sign is an error.
  const std::pair<const char*, Duration> cases[] = {
      {"1m30s", 90s},
      {"300ms", 300ms},
      {"1.5h", Duration(5400s)},
      {"-1.5h", -Duration(5400s)},
      {"+5s", 5s},
      {"1h30m0s", Duration(5400s)},
      {"0", 0s},
      {"-0", 0s},
      {"0s", 0s},
      {"1\u00b5s", 1us},
      {"1\u03bcs", 1us},
      {"1us", 1us},
      {"1ns", 1ns},
      {".5s", 500ms},
      {"5.s", 5s},
      {"1.0000000001s", 1s},
      {"9223372036854775807ns", Duration(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808ns", Duration(std::numeric_limits<int64_t>::min())},
  };
  for (const auto& [in, want] : cases) {
    const Result<Duration> got = ParseDuration(in);
    EXPECT_FALSE(got.err) << in << ": " << got.err.Text();
    EXPECT_EQ(got.value, want) << in;
  }
}

TEST(DurationTest, ParseErrors) {
  // "1s2" fails only on the second pass of the loop, after "1s" was taken. "9223372036854775808ns"
  // gets through the loop and is refused at the end for want of a minus sign, while "3000000h"
  // already fails when multiplied by its unit.
  const std::pair<const char*, const char*> cases[] = {
      {"x", R"(time: invalid duration "x")"},
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1s2", R"(time: missing unit in duration "1s2")"},
      {"1x", R"(time: unknown unit "x" in duration "1x")"},
      {"1\xc2\xb0", R"(time: unknown unit "\xc2\xb0" in duration "1\xc2\xb0")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ParseDuration(in).err.Text(), want) << in;
}

TEST(DurationTest, RoundTrips) {
  // These print as "1ns", "999.999999ms", "1m1.000000001s" and "-1m30s", so fractions of six and
  // nine digits must survive the floating-point step of the parser exactly.
  for (Duration d :
       {Duration(1), Duration(999'999'999), Duration(61'000'000'001), -Duration(90s)}) {
    const Result<Duration> back = ParseDuration(FormatDuration(d));
    EXPECT_FALSE(back.err);
    EXPECT_EQ(back.value, d);
  }
}

}  // namespace
}  // namespace peldor::base::gofmt
