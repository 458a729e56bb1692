/*
 * Tests RFC 3339 output for instants up to both ends of the 64-bit range. The first test supplies
 * the offset itself; the second sets a local zone for each row and lets the code find the offset.
 */
#include "base/gofmt/rfc3339_any_year.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/zone_scope.h"

namespace peldor::base::gofmt {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// At kMax with +3600, adding the offset straight to the seconds would overflow, so that row guards
// the separate handling of days and seconds. The two rows around -62167219200 sit on the border
// between years 0 and -1.
TEST(FormatRFC3339AnyYear, WritesEveryYearInFull) {
  const struct {
    int64_t seconds;
    int offset;
    const char* want;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {30, 0, "1970-01-01T00:00:30Z"},
      {1714567496, 0, "2024-05-01T12:44:56Z"},
      {1714567496, 19800, "2024-05-01T18:14:56+05:30"},
      {1714567496, -4 * 3600, "2024-05-01T08:44:56-04:00"},
      {-1, 0, "1969-12-31T23:59:59Z"},
      {253402300800, 0, "10000-01-01T00:00:00Z"},
      {kMax, 0, "292277026596-12-04T15:30:07Z"},
      {kMax, 3600, "292277026596-12-04T16:30:07+01:00"},
      {kMax, -3600, "292277026596-12-04T14:30:07-01:00"},
      {-62167219200, 0, "0000-01-01T00:00:00Z"},
      {-62167219201, 0, "-0001-12-31T23:59:59Z"},
      {kMin, 0, "-292277022657-01-27T08:29:52Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339AnyYear(c.seconds, c.offset), c.want) << c.seconds << " " << c.offset;
  }
}

// The row for the year 3500 is looked up two 400-year cycles earlier, in July 2700, where summer
// time gives -04:00.
TEST(LocalRFC3339AnyYear, TakesTheOffsetOfTheLocalZone) {
  const struct {
    const char* zone;
    int64_t seconds;
    const char* want;
  } cases[] = {
      {"UTC", 20, "1970-01-01T00:00:20Z"},
      {"UTC", kMax, "292277026596-12-04T15:30:07Z"},
      {"EST5EDT", 1714567496, "2024-05-01T08:44:56-04:00"},
      {"EST5EDT", 1703980800, "2023-12-30T19:00:00-05:00"},
      // Far beyond the database's years the zone's rules still apply: standard time in December,
      // summer time in July.
      {"EST5EDT", kMax, "292277026596-12-04T10:30:07-05:00"},
      {"EST5EDT", 48297790800, "3500-07-01T01:00:00-04:00"},
  };
  for (const auto& c : cases) {
    // The scope is set up before the call and lasts for one pass of the loop, so each row is read
    // in its own zone.
    testing::ZoneScope zone(c.zone);
    EXPECT_EQ(LocalRFC3339AnyYear(c.seconds), c.want) << c.zone << " " << c.seconds;
  }
}

}  // namespace
}  // namespace peldor::base::gofmt
