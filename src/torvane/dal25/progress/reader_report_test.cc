/*
 * Checks how a report turns its numbers into a percentage and a rate text. The tables cover the
 * unit limits and unknown sizes, and the last test changes the shared rate after a report was
 * built.
 */
#include "torvane/dal25/progress/reader_report.h"

#include <gtest/gtest.h>

namespace peldor::torvane::dal25::progress {
namespace {

TEST(FormatRate, UsesTheLargestBinaryUnitReached) {
  // 1023 and 1024 lie on either side of the first unit limit; 1536 ÷ 1024 shows the one decimal
  // kept.
  struct Case {
    std::uint64_t rate;
    std::string want;
  } cases[] = {
      {0, "0B/s"},           {512, "512B/s"},       {1023, "1023B/s"},
      {1024, "1.0KiB/s"},    {1536, "1.5KiB/s"},    {2048, "2.0KiB/s"},
      {1048576, "1.0MiB/s"}, {3145728, "3.0MiB/s"}, {std::uint64_t{5} << 30, "5.0GiB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRate(c.rate), c.want) << c.rate;
}

TEST(ReaderReport, PercentageIsZeroWhileTheSizeIsUnknown) {
  struct Case {
    std::int64_t size;
    std::int64_t pos;
    float want;
  } cases[] = {
      {1000, 250, 25}, {200, 50, 25}, {1000, 1000, 100}, {0, 10, 0}, {-1, 10, 0},
  };
  auto rate = std::make_shared<std::atomic<std::uint64_t>>(0);
  for (const Case& c : cases) {
    ReaderReport r(c.pos, c.size, rate, base::Time{}, {});
    // Exact comparison of floats works here because these quotients are whole numbers, such as 250
    // × 100 ÷ 1000 = 25.
    EXPECT_EQ(r.Percentage(), c.want) << c.size << " " << c.pos;
  }
}

TEST(ReaderReport, DetailShowsTheRateWhenItIsRead) {
  auto rate = std::make_shared<std::atomic<std::uint64_t>>(512);
  ReaderReport earlier(10, 100, rate, base::Time{}, base::Error::New("broken pipe"));
  EXPECT_EQ(earlier.Detail(), "512B/s");
  // The report holds the same atomic, so this store changes its text without a new report.
  rate->store(3145728);
  EXPECT_EQ(earlier.Detail(), "3.0MiB/s");
  EXPECT_EQ(earlier.Error().Text(), "broken pipe");
}

}  // namespace
}  // namespace peldor::torvane::dal25::progress
