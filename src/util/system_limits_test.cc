#include <gtest/gtest.h>

#include "base/errors/panic.h"
#include "util/open_files.h"
#include "util/partition_bytes.h"

namespace peldor::util {
namespace {

TEST(SystemLimitsTest, OpenFileLimitRoundTrip) {
  uint64_t soft = GetOpenFileSoftLimit();
  ASSERT_GT(soft, 0u);
  // Lowering both limits to the current soft limit is always allowed.
  SetOpenFileLimit(soft);
  EXPECT_EQ(GetOpenFileSoftLimit(), soft);
}

TEST(SystemLimitsTest, ImpossibleLimitPanics) {
  // Above the kernel's ceiling (fs.nr_open), which even a privileged process cannot pass.
  EXPECT_THROW(SetOpenFileLimit(~uint64_t{0} - 1), base::Panic);
}

TEST(SystemLimitsTest, PartitionBytes) {
  PartitionBytes b = GetPartitionTotalAndUsedBytes("/");
  EXPECT_GT(b.total, 0u);
  EXPECT_LE(b.used, b.total);
  EXPECT_THROW(GetPartitionTotalAndUsedBytes("/nonexistent/peldor"), base::Panic);
}

}  // namespace
}  // namespace peldor::util
