/*
 * Checks reading and writing of time texts against instants given as Unix seconds, including
 * offsets, both fraction marks and refused forms.
 */
#include "base/json/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace peldor::base::json {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// `want` is compared only when `ok` is true, so refused cases leave it empty.
struct ParseCase {
  std::string in;
  bool ok;
  Time want;
};

TEST(TimeText, ParsesRfc3339) {
  // This is 2024-05-01T10:34:56Z. The two offset cases name the same second by other clocks, plus
  // half a second.
  const Time base(seconds(1714559696));
  const ParseCase cases[] = {
      {"2024-05-01T10:34:56Z", true, base},
      {"2024-05-01T12:34:56.5+02:00", true, base + milliseconds(500)},
      {"2024-05-01T08:34:56,5-02:00", true, base + milliseconds(500)},
      {"2024-02-30T00:00:00Z", false, {}},
      {"2024-05-01 10:34:56Z", false, {}},
      {"2024-05-01T10:34:56", false, {}},
      {"2024-05-01T10:34:56z", false, {}},
      {"1013-05-01T10:34:56Z", false, {}},  // before what our nanosecond times reach
      {"9999-12-31T23:59:59Z", false, {}},
  };
  for (const auto& c : cases) {
    auto [t, err] = ParseTimeText(c.in);
    EXPECT_EQ(!err, c.ok) << c.in;
    if (c.ok && !err) {
      EXPECT_EQ(t, c.want) << c.in;
    }
  }
}

TEST(TimeText, WritesUtcWithTrimmedFraction) {
  std::string out;
  ASSERT_FALSE(AppendTimeText(out, Time(seconds(1714559696)) + milliseconds(120)));
  EXPECT_EQ(out, "2024-05-01T10:34:56.12Z");
  // AppendTimeText adds to what is there, so the string is emptied between the two checks.
  out.clear();
  ASSERT_FALSE(AppendTimeText(out, Time(seconds(0))));
  EXPECT_EQ(out, "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace peldor::base::json
