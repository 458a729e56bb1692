#include <sstream>
#include <string>
#include <vector>

#include "ppm/listing_pool_test_util.h"
#include "ppm/ppm_test_util.h"

namespace peldor::ppm {
namespace {

// The listings that may run at once.
constexpr int kSlots = 500;

class CounterListingLimitsTest : public PpmTest {
 protected:
  CounterListingLimitsTest() {
    config_.ProviderPool = pool_;
    config_.ProviderPeriod = 3600s;
    config_.CounterPeriod = 60s;
  }

  void StartWith(int providers) {
    std::vector<slthelper::Host> hosts;
    for (int i = 0; i < providers; ++i) {
      hosts.push_back(MakeHost("h" + std::to_string(i), 1));
      Seed(hosts.back());
    }
    inventory_->SetHosts(hosts);
    StartManager();
    ASSERT_TRUE(Eventually([&] { return RefreshesDone() == 1; }));
  }

  std::shared_ptr<ListingPool> pool_ = std::make_shared<ListingPool>();
};

TEST_F(CounterListingLimitsTest, AtMost500ListingsRunAndCancellationEndsThem) {
  pool_->Hold();
  StartWith(600);
  // The clock stands still once the cycle has begun, so no listing runs into its time-out.
  ASSERT_TRUE(RunClockUntil([&] { return !pool_->Calls().empty(); }));
  ASSERT_TRUE(Eventually([&] { return pool_->Running() == kSlots; }));
  EXPECT_EQ(pool_->Calls().size(), 500u);
  EXPECT_TRUE(Logged("\"length\": 600"));

  // One ends: exactly one more starts.
  pool_->Release();
  ASSERT_TRUE(Eventually([&] { return pool_->Calls().size() == 501u; }));
  ASSERT_TRUE(Eventually([&] { return pool_->Running() == kSlots; }));
  EXPECT_EQ(pool_->Ended(), 1);
  EXPECT_EQ(pool_->Peak(), kSlots);

  // Cancelling ends the blocked listings; the manager is gone only after they have ended.
  cancel_();
  ASSERT_TRUE(handles_.join.Shutdown.Wait(Deadline()));
  handles_ = {};
  EXPECT_EQ(pool_->Running(), 0);
  EXPECT_EQ(pool_->Ended(), 501);
  EXPECT_EQ(pool_->Calls().size(), 501u);
  // A listing that the manager's own cancellation ended is still a failed listing.
  int failed = 0;
  int failedAtError = 0;
  std::istringstream lines(log_.Text());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\tCould not list provider's counters.\t") == std::string::npos) continue;
    ++failed;
    if (line.find("\tERROR\t") != std::string::npos) ++failedAtError;
  }
  EXPECT_GT(failed, 0);  // records of one message and level are sampled
  EXPECT_EQ(failedAtError, failed);
}

TEST_F(CounterListingLimitsTest, APanickingListingGivesBackItsSlotAndMark) {
  PanicLogCapture panicLog;
  pool_->PanicNext("h0");
  StartWith(1);
  ASSERT_TRUE(RunClockUntil([&] { return panics_.load() == 1; }));
  EXPECT_NE(panicLog.Text().find("UNEXPECTED PANIC. Will call action()"), std::string::npos);
  // The provider is listed again: its refreshing mark and its slot were given back.
  ASSERT_TRUE(RunClockUntil([&] { return pool_->Ended() == 2; }));
  EXPECT_EQ(pool_->Sinces("h0"), (std::vector<int64_t>{0, 0}));
  panics_ = 0;
}

}  // namespace
}  // namespace peldor::ppm
