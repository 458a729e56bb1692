// The lease updater on a fake clock: what each report sends, items that end early or fail, a
// failing report, and that Done leaves no task behind.
#include "torvane/trelv/lease_updater.h"

#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "torvane/trelv/trelv_test_util.h"

namespace peldor::torvane::trelv {
namespace {

using peldor::testing::kCtx;

TEST(ProgressPercent, ThirtyTwoBitArithmetic) {
  const struct {
    std::int64_t pos;
    std::int64_t total;
    std::int32_t want;
  } cases[] = {
      {1, 4, 25}, {1, 3, 33}, {2, 3, 66}, {4, 4, 100}, {0, 4, 0}, {0, 0, 0}, {5, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.pos, c.total), c.want) << c.pos << "/" << c.total;
  }
}

class LeaseUpdaterTest : public LeaseTest {
 protected:
  void SetUp() override {
    LeaseTest::SetUp();
    lease_ = std::make_unique<Lease>(NewTestLease("lease-1"));
  }

  static FileItem Item(std::int64_t size) {
    return NewFileItem(OvfItem("d", "p", size), boost::urls::url("https://x"));
  }

  // Hands `report` to the item's follower and waits until it has dealt with it (the follower
  // takes the next hand-over only then).
  static void Feed(FileItem& item, dal25::progress::ReportPtr report) {
    ASSERT_TRUE(item.Sink().Send(kCtx, std::move(report)));
    ASSERT_TRUE(item.Sink().Send(kCtx, nullptr));
  }

  // Lets the reporter report once more and returns what it sent.
  int NextReport() {
    const std::size_t before = server_.Leases().Reported(Ref(*lease_)).size();
    clock_.BlockUntilPending(1);
    clock_.Advance(std::chrono::seconds(2));
    property::Eventually(
        [&] { return server_.Leases().Reported(Ref(*lease_)).size() == before + 1; });
    return server_.Leases().Reported(Ref(*lease_)).back();
  }

  base::FakeClock clock_;
  std::unique_ptr<Lease> lease_;
};

TEST_F(LeaseUpdaterTest, ReportsThePartDone) {
  FileItem item = Item(4);
  LeaseUpdater updater(*lease_, {item}, clock_);
  Feed(item, Report(25));
  EXPECT_EQ(NextReport(), 25);
  Feed(item, Report(75));
  EXPECT_EQ(NextReport(), 75);
  updater.Done();
}

TEST_F(LeaseUpdaterTest, NothingToMoveReportsZero) {
  {
    LeaseUpdater none(*lease_, {}, clock_);
    EXPECT_EQ(NextReport(), 0);
  }
  LeaseUpdater empty(*lease_, {Item(0)}, clock_);
  EXPECT_EQ(NextReport(), 0);
}

TEST_F(LeaseUpdaterTest, AnEndedItemCountsFullyAndAFailedOneNoFurther) {
  FileItem ended = Item(4);
  FileItem failed = Item(4);
  LeaseUpdater updater(*lease_, {ended, failed}, clock_);
  Feed(ended, Report(50));
  Feed(failed, Report(50));
  EXPECT_EQ(NextReport(), 50);
  ASSERT_TRUE(failed.Sink().Send(kCtx, Report(75, base::Error::New("connection reset"))));
  ended.Sink().Close();
  // The ended item's follower adds its rest on its own: report until it shows.
  int percent = 0;
  for (int i = 0; i < 1000 && percent != 75; ++i) percent = NextReport();
  EXPECT_EQ(percent, 75);
  failed.Sink().Close();
  updater.Done();
}

TEST_F(LeaseUpdaterTest, AFailedReportIsLoggedOnceAndEndsTheReports) {
  LogLines log;
  server_.Inject("HttpTrelvLeaseProgress",
                 testing::MgmtFault("The lease has timed out.", "InvalidState"));
  FileItem item = Item(4);
  LeaseUpdater updater(*lease_, {item}, clock_);
  clock_.BlockUntilPending(1);
  clock_.Advance(std::chrono::seconds(2));
  property::Eventually([&] { return !log.Lines().empty(); });
  // The reporter has ended with its ticker: more time sends nothing.
  clock_.BlockUntilPendingAtMost(0);
  clock_.Advance(std::chrono::seconds(10));
  EXPECT_EQ(server_.Requests("HttpTrelvLeaseProgress").size(), 1u);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("TRELV lease progress: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("The lease has timed out."), std::string::npos) << lines[0];
  // The item is still followed until Done.
  Feed(item, Report(10));
  updater.Done();
}

TEST_F(LeaseUpdaterTest, DoneLeavesNoTaskBehind) {
  FileItem item = Item(4);
  LeaseInfo info;
  info.Items = {item};
  auto updater = lease_->StartUpdater(kCtx, info, clock_);
  property::Eventually([&] { return item.Sink().TrySend(Report(10)); });
  clock_.BlockUntilPending(1);
  updater->Done();
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(item.Sink().TrySend(Report(20)));
  clock_.Advance(std::chrono::seconds(10));
  EXPECT_TRUE(server_.Leases().Reported(Ref(*lease_)).empty());
  updater->Done();
}

}  // namespace
}  // namespace peldor::torvane::trelv
