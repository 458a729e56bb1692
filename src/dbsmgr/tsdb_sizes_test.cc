/*
 * Checks the size rules, the choice of stored sizes and the used-bytes probe against a fake
 * process that reports a fixed file system and records the paths it is asked for. The first two
 * parts are driven by tables of inputs and expected results, with numbers placed on either side of
 * a limit. The recorded paths show when the partition is consulted: once per sizing inside the
 * appliance, at each probe call there, and not at all elsewhere.
 */
#include "dbsmgr/tsdb_sizes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peldor::dbsmgr {
namespace {

// A file system of fixed size, and a record of the paths asked for.
class fakeProcess final : public PeldorPostgresProcess {
 public:
  // The sizes are given as total bytes first and used bytes second; the sizing tests vary the
  // total, the probe tests the used part.
  explicit fakeProcess(dbSizesBytes sizes, bool containerized = false)
      : sizes_(sizes), containerized_(containerized) {}
  // Answers the same sizes for whatever path is asked, so a wrong path shows up only in the
  // record, which the tests must compare themselves.
  dbSizesBytes GetDbSizesBytes(const std::string& path) override {
    paths.push_back(path);
    return sizes_;
  }
  bool IsContainerized() override { return containerized_; }
  void Shutdown() override {}

  // Public so that tests can read it; it grows by one entry per query and is not cleared, so a
  // fresh fake is needed where a count matters.
  std::vector<std::string> paths;

 private:
  dbSizesBytes sizes_;
  bool containerized_;
};

// Held in 64 bits so that products such as 20 * kGiB (21474836480) do not overflow.
constexpr int64_t kGiB = 1073741824;

// Several rows break more than one rule, and the expected text fixes which rule is reported. The
// first row is both outside the appliance and a first init; the row with 100 and 98 fails on the
// minimum size before its watermark is looked at. Negative sizes count as given, so -5 and -4
// reach the size rule too. At 10 GiB the lower bound is exactly 9 GiB, refused while one byte more
// passes; 98% is 10522669875.2, cut to 10522669875, so that value is refused and 10522669874
// passes.
TEST(ValidateTsdbOptions, RulesApplyInOrderWithTheirTexts) {
  const struct {
    bool recompute, firstInit, appliance;
    int64_t max, watermark;
    const char* text;  // nullptr: accepted
  } cases[] = {
      {true, true, false, 0, 0, "Recompute flag should not be used when running outside appliance"},
      {true, true, true, 0, 0, "Recompute PTSDB size flag at first init is invalid"},
      {true, false, true, 10 * kGiB, 0,
       "Recompute PTSDB and TSDB sizes flags are mutually exclusive"},
      {false, false, false, 10 * kGiB, 0,
       "Both TSDB max size and watermark should be specified or none"},
      {false, false, false, 0, 9 * kGiB,
       "Both TSDB max size and watermark should be specified or none"},
      {false, false, false, kGiB - 1, kGiB - 2, "TSDB max size can not be lesser then 1 GB"},
      {false, false, false, -5, -4, "TSDB max size can not be lesser then 1 GB"},
      {false, false, false, 10 * kGiB, 9 * kGiB,
       "TSDB watermark should be in the range 90% to 98% of the max size"},
      {false, false, false, 100, 98, "TSDB max size can not be lesser then 1 GB"},
      {false, false, false, 10 * kGiB, 10522669875,
       "TSDB watermark should be in the range 90% to 98% of the max size"},
      {false, false, false, 10 * kGiB, 9 * kGiB + 1, nullptr},
      {false, false, false, 10 * kGiB, 10522669874, nullptr},
      {false, false, false, kGiB, 1000000000, nullptr},
      {false, true, false, 0, 0, nullptr},
      {true, false, true, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    base::Error err =
        validateTsdbOptions(c.recompute, c.firstInit, c.appliance, c.max, c.watermark);
    // The sizes are streamed into the failure text because the rows have no names.
    if (c.text == nullptr) {
      EXPECT_FALSE(err) << c.max << " " << c.watermark << ": " << err.Text();
    } else {
      EXPECT_EQ(err.Text(), c.text) << c.max << " " << c.watermark;
    }
  }
}

TEST(GetTsdbSizesFrmExtConfig, OutsideTheApplianceTheOptionsPassUnchanged) {
  fakeProcess vp({1, 1});
  tsdbSizes s = GetTsdbSizesFrmExtConfig(vp, false, false, 0, 0, 0);
  EXPECT_EQ(s.maxBytes, 0);
  EXPECT_EQ(s.watermark, 0);
  EXPECT_FALSE(s.err);
  // The stored 5 GiB has no influence here: the given 2 GiB and its watermark come back as they
  // are.
  s = GetTsdbSizesFrmExtConfig(vp, false, false, 5 * kGiB, 2 * kGiB, 2040109465);
  EXPECT_EQ(s.maxBytes, 2 * kGiB);
  EXPECT_EQ(s.watermark, 2040109465);
  // The fake's one-byte file system would fail any partition check, and the empty record shows it
  // was not consulted.
  EXPECT_TRUE(vp.paths.empty());
}

// Percentages are cut to whole bytes. 85% of 1263225677 is 1073741825, just above 1 GiB, and 95%
// of that is 1020054733. One byte less of partition gives exactly 1073741824, which is already
// refused, so the computed maximum must exceed 1 GiB. For given options, 85% of 20 GiB is 17 GiB
// and holds a 10 GiB maximum, while 85% of 10 GiB is 8.5 GiB and does not.
TEST(GetTsdbSizesFrmExtConfig, InsideTheApplianceThePartitionDecides) {
  const struct {
    int64_t total;
    bool recompute;
    int64_t stored, max, watermark;
    int64_t wantMax, wantWatermark;
    const char* err;
  } cases[] = {
      // First start: 85% and 95% of that.
      {2000000000, false, 0, 0, 0, 1700000000, 1615000000, nullptr},
      {1263225677, false, 0, 0, 0, 1073741825, 1020054733, nullptr},
      {1263225676, false, 0, 0, 0, 0, 0, "PTSDB partition size too small"},
      // A recompute on a later start.
      {2000000000, true, 5 * kGiB, 0, 0, 1700000000, 1615000000, nullptr},
      // Stored sizes stay when nothing is given.
      {2000000000, false, 5 * kGiB, 0, 0, 0, 0, nullptr},
      // Options must fit in 85% of the partition.
      {20 * kGiB, false, 0, 10 * kGiB, 9 * kGiB + 1, 10 * kGiB, 9 * kGiB + 1, nullptr},
      {10 * kGiB, false, 0, 10 * kGiB, 9 * kGiB + 1, 0, 0,
       "TSDB Max size should be less than PTSDB partition size"},
  };
  for (const auto& c : cases) {
    fakeProcess vp({c.total, 0});
    tsdbSizes s = GetTsdbSizesFrmExtConfig(vp, c.recompute, true, c.stored, c.max, c.watermark);
    EXPECT_EQ(s.maxBytes, c.wantMax) << c.total;
    EXPECT_EQ(s.watermark, c.wantWatermark) << c.total;
    // A result without error has an empty text, so one comparison covers both kinds of row.
    EXPECT_EQ(s.err.Text(), c.err ? c.err : "") << c.total;
    // The partition is asked exactly once in each row, even where the stored sizes are kept and
    // the answer is (0, 0).
    EXPECT_EQ(vp.paths, std::vector<std::string>{"/storage/ptsdb"});
  }
}

TEST(ComputeFuncGetDbSizeBytes, TheApplianceReadsItsPartitionAtEachCall) {
  auto vp = std::make_shared<fakeProcess>(dbSizesBytes{100, 77});
  std::function<int64_t()> probe = ComputeFuncGetDbSizeBytes(vp, true);
  EXPECT_EQ(probe(), 77);
  EXPECT_EQ(probe(), 77);
  // Two entries for two calls: the probe does not cache its first answer.
  EXPECT_EQ(vp->paths, (std::vector<std::string>{"/storage/ptsdb", "/storage/ptsdb"}));
}

TEST(ComputeFuncGetDbSizeBytes, ElsewhereTheStoreMeasuresItsDatabase) {
  // The one flag sets both the appliance argument and the fake's containerised answer, so the two
  // rounds are a plain host and a containerised appliance.
  for (bool appliance : {false, true}) {
    // Outside the appliance, or containerised: the root file system is never asked.
    auto vp = std::make_shared<fakeProcess>(dbSizesBytes{1LL << 50, 1LL << 49}, appliance);
    std::function<int64_t()> probe = ComputeFuncGetDbSizeBytes(vp, appliance);
    // target returns null when the function holds another type; stopping here keeps the bind below
    // from dereferencing null.
    ASSERT_NE(probe.target<storeSizeProbe>(), nullptr);
    EXPECT_EQ(probe(), 0) << "unbound: nothing to drop";
    // Copied before the measurement is bound, so the 12345 read through the copy can only come
    // from the shared binding.
    std::function<int64_t()> copy = probe;
    probe.target<storeSizeProbe>()->bind([] { return int64_t{12345}; });
    EXPECT_EQ(copy(), 12345);
    EXPECT_TRUE(vp->paths.empty());
  }
}

}  // namespace
}  // namespace peldor::dbsmgr
