// The partitions of stats_data on a real database: creation on demand with alignment and
// clipping, the catalogue as the truth after 42P07 and 42P17, drops (expired, forced, of a table
// already gone), failures that come back as errors, and the catalogue check at open.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_table.h"
#include "dbs/tsdb_test_db_util.h"

namespace peldor::dbs {
namespace {

using namespace std::chrono_literals;
using tsdbtest::CreatePartition;
using tsdbtest::GaugeValue;
using tsdbtest::PartName;

// Runs each test on a freshly reset schema. conn_ works on the database behind the store's back,
// so a test can create or drop tables the in-memory list knows nothing about and then compare that
// list with the catalogue.
class TsdbTablePg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    tsdbtest::ResetSchema();
    conn_ = std::make_unique<tsdbtest::PgConn>();
  }
  void TearDown() override {
    // Store and connection go first, since a session still holding locks could make dropping the
    // schema wait.
    store_.reset();
    conn_.reset();
    // GoogleTest calls TearDown even when SetUp ended early, so the connection string is tested
    // again here.
    if (!peldor::testing::TestPgConnString().empty()) tsdbtest::DropSchema();
  }

  // Opens the store (reading the catalogue) and points the table gauges at it.
  tsdbTable& Open(const std::string& extra = "") {
    store_ = tsdbtest::OpenStore(clock_, extra);
    registerTeleOfDataTables(store_);
    return tsdbtest::Internals::Table(*store_);
  }
  // Reads the clock the store was opened with, so the expected bounds come from the same time the
  // table uses.
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }
  std::vector<std::string> ListNames(const tsdbTable& t) const {
    std::vector<std::string> names;
    for (const dataPart& dp : t.listDataParts()) names.push_back(dp.partName("stats_data"));
    return names;
  }

  // Declared before store_ and therefore destroyed after it; the table keeps a reference to its
  // clock.
  base::FakeClock clock_;
  std::unique_ptr<tsdbtest::PgConn> conn_;
  std::shared_ptr<Tsdb> store_;
};

TEST_F(TsdbTablePg, ACurrentSecondGetsThePartitionOfItsHour) {
  LogCapture logs;
  tsdbTable& t = Open();
  EXPECT_EQ(GaugeValue("tsdb:new:dataparts"), 0);

  const int64_t ts = Now() - 10;
  // Taken from ts and not from Now(), because ten seconds ago may belong to the previous hour.
  const int64_t h = ts / 3600 * 3600;
  const partitionForTs r = t.createPartitionIfTsCurrent(ts);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_TRUE(r.tsCurrent);
  EXPECT_EQ(r.endExSec, h + 3600);
  EXPECT_EQ(conn_->Partitions(), std::vector<std::string>{PartName(h, h + 3600)});
  EXPECT_NE(
      logs.Text().find(R"(data-table-partition	{"Peldor": "MVP", "action": "CREATE", "name": ")" +
                       PartName(h, h + 3600) + "\"}"),
      std::string::npos)
      << logs.Text();
  EXPECT_EQ(GaugeValue("tsdb:new:dataparts"), 1);
  EXPECT_EQ(GaugeValue("tsdb:new:dataparts:out_of_order"), 0);
  EXPECT_EQ(GaugeValue("tsdb:len:list:dataparts"), 1);

  // Another second of the same hour is found under the read lock.
  EXPECT_EQ(t.createPartitionIfTsCurrent(h).endExSec, h + 3600);
  EXPECT_EQ(GaugeValue("tsdb:new:dataparts"), 1);

  // Seconds older than the retention are not current: nothing is created.
  const partitionForTs old = t.createPartitionIfTsCurrent(Now() - kDefaultRetentionSecs);
  EXPECT_FALSE(old.tsCurrent);
  EXPECT_EQ(old.endExSec, 0);
  EXPECT_FALSE(old.err);
  EXPECT_EQ(conn_->Partitions().size(), 1u);

  // A second in the future is current and gets its partition.
  const int64_t future = Now() + 7200;
  EXPECT_EQ(t.createPartitionIfTsCurrent(future).endExSec, future / 3600 * 3600 + 3600);
  EXPECT_EQ(conn_->Partitions().size(), 2u);
  EXPECT_EQ(ListNames(t), conn_->Partitions());
}

struct ClipCase {
  const char* name;
  // These exist before the store opens, so they are in its list from the start.
  std::vector<std::pair<int64_t, int64_t>> existing;  // offsets from T
  int64_t range;
  int64_t sample;                    // offset from T
  std::pair<int64_t, int64_t> made;  // offsets from T
  // How often each end is expected to be clipped.
  int64_t clipBegin, clipEnd;
};

class TsdbTableClipPg : public TsdbTablePg, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(TsdbTableClipPg, ANewPartitionBetweenTwoTouchesOrKeepsClearOfThem) {
  const ClipCase& c = GetParam();
  // A multiple of 7200 is also one of 3600, so T is a partition boundary for both ranges used and
  // the offsets can be read as if T were 0.
  const int64_t T = Now() / 7200 * 7200;
  for (const auto& [b, e] : c.existing) CreatePartition(*conn_, T + b, T + e);
  tsdbTable& t = Open();
  // The 0 leaves the retention alone; only the range changes.
  t.resetConfig(0, c.range);

  const partitionForTs r = t.createPartitionIfTsCurrent(T + c.sample);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_EQ(r.endExSec, T + c.made.second);
  std::vector<std::string> want;
  for (const auto& [b, e] : c.existing) want.push_back(PartName(T + b, T + e));
  want.push_back(PartName(T + c.made.first, T + c.made.second));
  // The new partition was appended last but belongs between the others; sorting the names puts it
  // there because the seconds have the same number of digits.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(conn_->Partitions(), want);
  // Each case has a newer partition behind the gap, so the new one is inserted rather than
  // appended.
  EXPECT_EQ(GaugeValue("tsdb:new:dataparts:out_of_order"), 1);
  EXPECT_EQ(t.tele().cntClipBegin.load(), c.clipBegin);
  EXPECT_EQ(t.tele().cntClipEndEx.load(), c.clipEnd);
  EXPECT_EQ(ListNames(t).size(), want.size());
}

// In the first case 4000 aligns to [3600, 7200) and the end moves back to 5000, where the next
// partition begins. In the second, 5000 aligns to [3600, 7200), which exactly fills the gap. In
// the third, a range of 7200 aligns 5000 to [0, 7200), and the begin moves up to 3600, the end of
// the previous partition.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsdbTableClipPg,
    ::testing::Values(
        ClipCase{
            "EndClippedToTheNextBegin", {{0, 3600}, {5000, 8600}}, 3600, 4000, {3600, 5000}, 0, 1},
        ClipCase{"AlignedGapNoClip", {{0, 3600}, {7200, 10800}}, 3600, 5000, {3600, 7200}, 0, 0},
        ClipCase{"BeginClippedToThePreviousEnd",
                 {{0, 3600}, {7200, 10800}},
                 7200,
                 5000,
                 {3600, 7200},
                 1,
                 0}),
    [](const ::testing::TestParamInfo<ClipCase>& p) { return std::string(p.param.name); });

TEST_F(TsdbTablePg, AShorterRangeAppliesToNewPartitionsOnly) {
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h + 5).err);
  t.resetConfig(0, 600);
  // Just after the newest partition's end: a 600-second partition aligned to 600.
  const partitionForTs r = t.createPartitionIfTsCurrent(h + 3600 + 1);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_EQ(r.endExSec, h + 3600 + 600);
  EXPECT_EQ(conn_->Partitions(),
            (std::vector<std::string>{PartName(h, h + 3600), PartName(h + 3600, h + 4200)}));
}

TEST_F(TsdbTablePg, ATableOfTheSameNameMadeMeanwhileCountsAsCreated) {
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  CreatePartition(*conn_, h, h + 3600);  // after the list was read: 42P07 on creation

  // The list is still empty, so CREATE is tried and refused because the name is taken. Reading the
  // catalogue again then finds a partition that covers h + 100.
  const partitionForTs r = t.createPartitionIfTsCurrent(h + 100);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_TRUE(r.tsCurrent);
  EXPECT_EQ(r.endExSec, h + 3600);
  EXPECT_EQ(t.tele().cntDuplicatePartitions.load(), 1);
  EXPECT_EQ(ListNames(t), conn_->Partitions());
}

TEST_F(TsdbTablePg, AnOverlapReReadsTheCatalogueAndALaterCallSucceeds) {
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600 - 3600;
  CreatePartition(*conn_, h + 1800, h + 5400);  // unknown to the list

  // The list knows of no neighbour, so the full hour [h, h + 3600) is requested and collides with
  // the existing table from h + 1800 on.
  const partitionForTs r = t.createPartitionIfTsCurrent(h + 100);
  EXPECT_TRUE(IsOverlappingPartition(r.err)) << r.err.Text();
  EXPECT_EQ(r.endExSec, 0);
  EXPECT_EQ(t.tele().cntPartiallyOverlappingPartitions.load(), 1);
  EXPECT_EQ(ListNames(t), conn_->Partitions());

  // The list now holds [h + 1800, h + 5400), so the same request is clipped to [h, h + 1800) and
  // succeeds.
  const partitionForTs again = t.createPartitionIfTsCurrent(h + 100);
  ASSERT_FALSE(again.err) << again.err.Text();
  EXPECT_EQ(again.endExSec, h + 1800);
  EXPECT_EQ(conn_->Partitions(),
            (std::vector<std::string>{PartName(h, h + 1800), PartName(h + 1800, h + 5400)}));
}

TEST_F(TsdbTablePg, TasksAskingForTheSameNewRangeCreateItOnce) {
  tsdbTable& t = Open();
  const int64_t ts = Now() - 5;
  // Sized before the tasks start, so each task's reference to its own element stays valid.
  std::vector<partitionForTs> results(8);
  {
    // The inner scope joins the threads when it ends, before the results are read.
    std::vector<std::jthread> tasks;
    for (partitionForTs& r : results) {
      tasks.emplace_back([&t, &r, ts] { r = t.createPartitionIfTsCurrent(ts); });
    }
  }
  for (const partitionForTs& r : results) {
    EXPECT_FALSE(r.err) << r.err.Text();
    EXPECT_EQ(r.endExSec, ts / 3600 * 3600 + 3600);
  }
  EXPECT_EQ(t.tele().CntNewPartitions.load(), 1);
  // Together with the single creation above, this shows that the other tasks were stopped by the
  // second search under the write lock and not by an error from the database.
  EXPECT_EQ(t.tele().cntDuplicatePartitions.load(), 0);
  EXPECT_EQ(conn_->Partitions().size(), 1u);
}

TEST_F(TsdbTablePg, ExpiredPartitionsAreDroppedOldestFirst) {
  LogCapture logs;
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h - 3600).err);
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h).err);

  auto [none, err] = t.dropPart0IfExpiredOr(false);
  EXPECT_FALSE(err);
  EXPECT_EQ(none, 0);
  const part0Expiry e = t.part0TimeToExpireSecs();
  EXPECT_TRUE(e.exists);
  // The oldest partition is [h - 3600, h), so its remaining time counts from h.
  EXPECT_EQ(e.seconds, h + kDefaultRetentionSecs - Now());

  // At this second h + retention - now is exactly 0, the first moment the older partition is due.
  // The newer one still has 3,600 seconds, so the next unforced drop answers 0.
  clock_.Set(base::FromUnix(h + kDefaultRetentionSecs));  // the older one has expired
  auto [end, err2] = t.dropPart0IfExpiredOr(false);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(end, h);
  EXPECT_EQ(conn_->Partitions(), std::vector<std::string>{PartName(h, h + 3600)});
  EXPECT_EQ(t.dropPart0IfExpiredOr(false).value, 0);
  EXPECT_NE(
      logs.Text().find(R"(data-table-partition	{"Peldor": "MVP", "action": "DROP", "name": ")" +
                       PartName(h - 3600, h) + "\"}"),
      std::string::npos)
      << logs.Text();
  EXPECT_EQ(GaugeValue("tsdb:dropped:dataparts"), 1);
  EXPECT_EQ(GaugeValue("tsdb:dropped:dataparts:forced"), 0);
}

TEST_F(TsdbTablePg, AForcedDropRaisesTheLowestAllowedSecond) {
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  for (int64_t b : {h - 7200, h - 3600, h}) ASSERT_FALSE(t.createPartitionIfTsCurrent(b).err);

  // Two remain: the lowest allowed second is the new oldest's begin.
  EXPECT_EQ(t.dropPart0IfExpiredOr(true).value, h - 3600);
  // Well within the retention, yet refused: the drop raised the lowest allowed second to h - 3600.
  // That second itself still passes and is covered by the new oldest partition.
  EXPECT_FALSE(t.createPartitionIfTsCurrent(h - 3601).tsCurrent);
  EXPECT_TRUE(t.createPartitionIfTsCurrent(h - 3600).tsCurrent);

  EXPECT_EQ(t.dropPart0IfExpiredOr(true).value, h);
  // The only one left: the lowest allowed second becomes its end.
  EXPECT_EQ(t.dropPart0IfExpiredOr(true).value, h + 3600);
  // With no partition left, the bound is the end of the last one dropped, h + 3600, so even this
  // second of the current hour is refused.
  EXPECT_FALSE(t.createPartitionIfTsCurrent(h + 10).tsCurrent);
  EXPECT_TRUE(conn_->Partitions().empty());
  EXPECT_EQ(t.tele().cntDroppedPartitionsForced.load(), 3);
  EXPECT_EQ(GaugeValue("tsdb:dropped:dataparts:forced"), 3);
  EXPECT_EQ(t.dropPart0IfExpiredOr(true).value, 0);  // nothing left to drop
}

TEST_F(TsdbTablePg, APartitionWhoseTableIsGoneCountsAsDropped) {
  LogCapture logs;
  tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h).err);
  // Removed through the other connection, so the store still lists the partition and its own DROP
  // finds no table.
  conn_->Exec("DROP TABLE " + PartName(h, h + 3600));

  auto [end, err] = t.dropPart0IfExpiredOr(true);
  ASSERT_FALSE(err) << err.Text();
  // The answer comes from the list entry, so the caller gets the same end as after an ordinary
  // drop.
  EXPECT_EQ(end, h + 3600);
  EXPECT_EQ(t.lenListDataPart(), 0);
  EXPECT_NE(
      logs.Text().find(
          R"(drop-table-partition	{"Peldor": "MVP", "table-missing": "addressed", "error": )"),
      std::string::npos)
      << logs.Text();
  EXPECT_EQ(GaugeValue("tsdb:dropped:dataparts:not_found"), 1);
}

TEST_F(TsdbTablePg, DatabaseFailuresComeBackAsErrors) {
  LogCapture logs;
  // PostgreSQL reads this value as milliseconds, so a blocked statement is cancelled after one
  // second and the test does not hang.
  tsdbTable& t = Open("statement_timeout=1000");
  const int64_t h = Now() / 3600 * 3600;
  // Made before the lock is taken, to give the forced drop below something to fail on.
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h - 3600).err);

  tsdbtest::PgConn locker;
  locker.Exec("BEGIN");
  // Creating and dropping a partition both need a lock on the parent table, and this mode
  // conflicts with every other. It is held until the COMMIT below.
  locker.Exec("LOCK TABLE stats_data IN ACCESS EXCLUSIVE MODE");

  const partitionForTs r = t.createPartitionIfTsCurrent(h + 1);
  EXPECT_TRUE(r.err);
  EXPECT_EQ(SqlState(r.err), "57014") << r.err.Text();  // cancelled by the statement time-out
  EXPECT_EQ(r.endExSec, 0);
  auto [dropped, dropErr] = t.dropPart0IfExpiredOr(true);
  EXPECT_TRUE(dropErr);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(t.lenListDataPart(), 1);  // the partition that could not be dropped stays
  EXPECT_NE(logs.Text().find("Internal error"), std::string::npos);

  locker.Exec("COMMIT");
  // The failed attempt added nothing to the list, so the same request simply runs again.
  const partitionForTs later = t.createPartitionIfTsCurrent(h + 1);
  ASSERT_FALSE(later.err) << later.err.Text();
  EXPECT_EQ(later.endExSec, h + 3600);
  // Forced because [h - 3600, h) is far from expired; it is the entry that survived the failed
  // drop.
  EXPECT_EQ(t.dropPart0IfExpiredOr(true).value, h);
  EXPECT_EQ(conn_->Partitions(), std::vector<std::string>{PartName(h, h + 3600)});
}

TEST_F(TsdbTablePg, TheCatalogueIsReadSortedAtOpen) {
  const int64_t h = Now() / 3600 * 3600;
  // Created out of time order on purpose, so the expected list depends on the sort after the
  // query.
  for (int64_t b : {h, h - 7200, h - 3600}) CreatePartition(*conn_, b, b + 3600);
  // Not a child of stats_data, so it must not reach the name parser, which would end the process.
  conn_->Exec("CREATE TABLE unrelated_table (x int)");
  tsdbTable& t = Open();
  EXPECT_EQ(t.listDataParts(),
            (std::vector<dataPart>{{h - 7200, h - 3600}, {h - 3600, h}, {h, h + 3600}}));
  EXPECT_EQ(t.retentionSecs(), kDefaultRetentionSecs);
  EXPECT_EQ(t.partRangeSecs(), kDefaultPartRangeSecs);
}

TEST_F(TsdbTablePg, AChildTableWithoutAPartitionNameEndsTheProcess) {
  // PostgreSQL accepts this as a valid partition; only its name is at odds with the store. It has
  // the right prefix and four pieces, but "by" and "hand" are not numbers.
  conn_->Exec(
      "CREATE TABLE stats_data_by_hand PARTITION OF stats_data FOR VALUES FROM "
      "('2020-01-01 00:00:00+00') TO ('2020-01-01 01:00:00+00')");
  // EXPECT_EXIT opens the store in a child process, so the fatal log ends that process and not the
  // test run.
  EXPECT_EXIT(tsdbtest::OpenStore(clock_), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace peldor::dbs
