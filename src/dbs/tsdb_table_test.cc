// The partition record and its names, and what the partitioned table decides without the
// database: current seconds, the search that finds a covering partition, retention and range.
#include "dbs/tsdb_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_pool.h"
#include "dbs/records/log_capture_test_util.h"

namespace peldor::dbs {
namespace {

TEST(DataPart, NameAndTextForm) {
  const dataPart dp{1600000000, 1600003600};
  // The two seconds are joined to the given prefix in order, begin first, so the name alone is
  // enough to rebuild the record.
  EXPECT_EQ(dp.partName("stats_data"), "stats_data_1600000000_1600003600");
  EXPECT_EQ(dp.String(), "dbs.dataPart{beginSec:1600000000 endExSec:1600003600}");
  EXPECT_EQ(newDataPart("stats_data_1600000000_1600003600", "stats_data"), dp);
  // The bounds are the last two numbers of the name: text between the prefix and them, here "_x",
  // is passed over, and a minus sign belongs to its number.
  EXPECT_EQ(newDataPart("stats_data_x_-20_-10", "stats_data"), (dataPart{-20, -10}));
}

TEST(DataPartDeathTest, ANameThatDoesNotParseEndsTheProcess) {
  // In turn: one number only, no numbers, another table's prefix, an end before its begin, an
  // empty range, and a character after the end. A range therefore needs begin < end, and the name
  // must stop at its last digit.
  for (const char* name : {"stats_data_1600000000", "stats_data_by_hand", "other_1_2",
                           "stats_data_2_1", "stats_data_1_1", "stats_data_1_2x"}) {
    EXPECT_EXIT(newDataPart(name, "stats_data"), ::testing::ExitedWithCode(1), "") << name;
  }
}

TEST(TableStatsData, Model) {
  const TableModel& t = tableStatsData();
  EXPECT_EQ(t.name(), "stats_data");
  EXPECT_EQ(t.alias(), "dtr");
  EXPECT_EQ(t.cols2insert(), "rsrcaddr,cntred,tstz,val");
  EXPECT_EQ(t.colsUnique(), "tstz,rsrcaddr,cntred");
}

// A table whose handle was never connected: a test fails if it runs a statement.
class TsdbTableNoDb : public ::testing::Test {
 protected:
  // The pool is given clock_, so clock_ has to stay declared before dbpq_: members are built in
  // declaration order and destroyed in reverse.
  TsdbTableNoDb()
      : dbpq_("", std::make_unique<connPool>(std::vector<std::pair<std::string, std::string>>{},
                                             clock_)) {
    std::ignore = dbpq_.Close();
  }
  std::unique_ptr<tsdbTable> Make(std::vector<dataPart> list) {
    return std::make_unique<tsdbTable>(dbpq_, tableStatsData(), std::move(list), clock_);
  }
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }

  base::FakeClock clock_;
  Dbpq dbpq_;
};

TEST_F(TsdbTableNoDb, CoveringPartitionsAreFoundWithoutAStatement) {
  // Rounded down to a full hour, which makes Now() fall inside the last of the three adjoining
  // partitions.
  const int64_t h = Now() / 3600 * 3600;
  auto t = Make({{h - 7200, h - 3600}, {h - 3600, h}, {h, h + 3600}});
  // The first and last second of partitions, since bounds are half-open: h - 3601 still belongs to
  // the first one, h - 3600 already to the second.
  for (int64_t ts : {h - 7200, h - 3601, h - 3600, h - 1, h, Now(), h + 3599}) {
    const partitionForTs r = t->createPartitionIfTsCurrent(ts);
    EXPECT_FALSE(r.err) << ts;
    EXPECT_TRUE(r.tsCurrent) << ts;
    // The offset from the list's start is cut to whole hours, then one hour is added. For h - 3601
    // the offset 3599 gives 0, so the end is h - 3600; for h - 3600 it gives 3600, so the end is
    // h.
    EXPECT_EQ(r.endExSec, (ts - (h - 7200)) / 3600 * 3600 + h - 7200 + 3600) << ts;
  }
  EXPECT_EQ(t->tele().CntNewPartitions.load(), 0);
  // A second no partition covers needs a statement: on a closed handle it fails, and nothing is
  // added to the list.
  const partitionForTs r = t->createPartitionIfTsCurrent(h + 3600);
  EXPECT_TRUE(r.err);
  EXPECT_EQ(t->lenListDataPart(), 3);
}

TEST_F(TsdbTableNoDb, ASecondIsCurrentWithinTheRetention) {
  auto t = Make({});
  t->resetConfig(1000, 0);
  // The bound is exclusive: a second exactly as old as the retention is already refused, one
  // second younger is accepted.
  EXPECT_FALSE(t->createPartitionIfTsCurrent(Now() - 1000).tsCurrent);
  EXPECT_TRUE(t->createPartitionIfTsCurrent(Now() - 999).tsCurrent);  // fails on the statement
}

TEST_F(TsdbTableNoDb, Part0Expiry) {
  auto t = Make({});
  EXPECT_FALSE(t->part0TimeToExpireSecs().exists);
  EXPECT_EQ(t->dropPart0IfExpiredOr(true).value, 0);  // nothing to drop, no statement

  // Expiry counts from the partition's end, not its begin: it ended 400 seconds ago, so a
  // retention of 500 leaves 100.
  t = Make({{Now() - 4000, Now() - 400}});
  t->resetConfig(500, 0);
  EXPECT_EQ(t->part0TimeToExpireSecs().seconds, 100);
  EXPECT_TRUE(t->part0TimeToExpireSecs().exists);
  EXPECT_EQ(t->dropPart0IfExpiredOr(false).value, 0);
  clock_.Advance(std::chrono::seconds(100));
  // At zero the partition is due, so the next call goes on to the statement instead of returning
  // early as it did at 100.
  EXPECT_EQ(t->part0TimeToExpireSecs().seconds, 0);
  auto [end, err] = t->dropPart0IfExpiredOr(false);  // due, but the statement fails
  EXPECT_TRUE(err);
  EXPECT_EQ(end, 0);
  // A failed drop keeps the entry in the list, so the partition can be tried again.
  EXPECT_EQ(t->lenListDataPart(), 1);
}

TEST_F(TsdbTableNoDb, RetentionBoundsAndTheRangeThatFollows) {
  // Zero and negative values are refused and leave the defaults. Others are accepted but clamped
  // to 1200..31622400, so 100 becomes 1200 and still answers true. The expected ranges fit
  // retention / 200 with a floor of 60: 86400 / 200 = 432, while 1200 / 200 = 6 is raised to 60.
  struct Case {
    int64_t given;
    bool ok;
    int64_t retention, range;
  } cases[] = {
      {0, false, kDefaultRetentionSecs, kDefaultPartRangeSecs},
      {-5, false, kDefaultRetentionSecs, kDefaultPartRangeSecs},
      {100, true, 1200, 60},
      {1200, true, 1200, 60},
      {86400, true, 86400, 432},
      {40000000, true, 31622400, 158112},
  };
  for (const Case& c : cases) {
    auto t = Make({});
    EXPECT_EQ(t->setRetentionSecs(c.given), c.ok) << c.given;
    EXPECT_EQ(t->retentionSecs(), c.retention) << c.given;
    EXPECT_EQ(t->partRangeSecs(), c.range) << c.given;
  }
}

TEST_F(TsdbTableNoDb, ResetConfigReplacesPositiveValuesWithoutBounds) {
  LogCapture logs;
  auto t = Make({});
  // 60 lies below the 1200 that setRetentionSecs would enforce, yet it is kept; this lets tests
  // work with short retentions.
  t->resetConfig(60, 10);
  EXPECT_EQ(t->retentionSecs(), 60);
  EXPECT_EQ(t->partRangeSecs(), 10);
  // Each argument is judged on its own: the zero leaves the retention at 60 while the range
  // changes.
  t->resetConfig(0, 7200);
  EXPECT_EQ(t->retentionSecs(), 60);
  EXPECT_EQ(t->partRangeSecs(), 7200);
  t->resetConfig(-1, -1);
  EXPECT_EQ(t->partRangeSecs(), 7200);
  // The record shows the values in force after a call, not its arguments: 60 comes from the first
  // call and 7200 from the second.
  EXPECT_NE(logs.Text().find(
                R"(TSDB config	{"Peldor": "MVP", "retentionSecs": 60, "partRangeSecs": 7200})"),
            std::string::npos)
      << logs.Text();
}

}  // namespace
}  // namespace peldor::dbs
