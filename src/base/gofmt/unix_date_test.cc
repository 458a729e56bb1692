/*
 * Compares LocalUnixDate with fixed texts, one zone per row.
 */
#include "base/gofmt/unix_date.h"

#include <gtest/gtest.h>

#include "testing/zone_scope.h"

namespace peldor::base::gofmt {
namespace {

TEST(LocalUnixDate, WritesGoLayoutInTheLocalZone) {
  // The first and last rows share one instant: 12:44:56 in UTC is 08:44:56 in EDT, four hours
  // behind.
  const struct {
    const char* zone;
    int64_t seconds;
    const char* want;
  } cases[] = {
      {"UTC", 1714567496, "Wed May  1 12:44:56 UTC 2024"},
      {"UTC", 1709647389, "Tue Mar  5 14:03:09 UTC 2024"},
      {"UTC", 1703980800, "Sun Dec 31 00:00:00 UTC 2023"},
      {"EST5EDT", 1714567496, "Wed May  1 08:44:56 EDT 2024"},
  };
  for (const auto& c : cases) {
    // Set before the call, which reads the process's zone.
    testing::ZoneScope zone(c.zone);
    EXPECT_EQ(LocalUnixDate(FromUnix(c.seconds)), c.want) << c.zone << " " << c.seconds;
  }
}

}  // namespace
}  // namespace peldor::base::gofmt
