/*
 * Checks zone lookup against the system's time-zone database: offset and abbreviation of a named
 * zone, the two spellings of UTC, and the refusal of unknown names and paths.
 */
#include "base/tz/zone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace peldor::base::tz {
namespace {

constexpr int64_t k2023Nov19 = 1700381103;  // 2023-11-19T08:05:03Z

TEST(ZoneTest, NamedZonesGiveOffsetAndAbbreviation) {
  auto [kolkata, err] = Zone::Load("Asia/Kolkata");
  ASSERT_FALSE(err);
  EXPECT_EQ(kolkata.Name(), "Asia/Kolkata");
  // 5 hours 30 minutes: 5 * 3600 + 30 * 60.
  EXPECT_EQ(kolkata.At(k2023Nov19).seconds, 19800);
  EXPECT_EQ(kolkata.At(k2023Nov19).abbreviation, "IST");
  for (std::string_view utc : {"", "UTC"}) {
    auto [z, e] = Zone::Load(utc);
    ASSERT_FALSE(e);
    EXPECT_EQ(z.Name(), "UTC");
    EXPECT_EQ(z.At(k2023Nov19).abbreviation, "UTC");
  }
}

TEST(ZoneTest, UnknownNamesAndPathsAreRefused) {
  EXPECT_EQ(Zone::Load("Mars/Olympus").err.Text(), "unknown time zone Mars/Olympus");
  // A real zone file reached through "../" is still no name of the database.
  peldor::testing::TempDir dir;
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Kolkata", dir.File("Kolkata"));
  // The ".." steps climb to the root and the absolute path follows, so joined to the zone
  // directory this would reach a readable zone file.
  const std::string sneaky = "../../../../../../../../.." + dir.File("Kolkata");
  EXPECT_TRUE(Zone::Load(sneaky).err);
  EXPECT_TRUE(Zone::Load("../../etc/passwd").err);
}

}  // namespace
}  // namespace peldor::base::tz
