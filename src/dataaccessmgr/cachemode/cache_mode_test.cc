/*
 * Checks how the cache mode's state side locks, by placing under it a store whose calls stop until
 * the test releases them. Each test that needs overlap starts calls on threads of its own, reads
 * from the store's channel which call got through the locks, and releases calls by name, so the
 * order of arrivals is the evidence. A held call must be released before the fixture joins its
 * threads, or the join would not end.
 */
#include "dataaccessmgr/cachemode/cache_mode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/sync/chan.h"
#include "testing/failing_data_access.h"

namespace peldor::dataaccessmgr::cachemode {
namespace {

using dbs::DbID;

// A state store whose calls announce themselves and wait until the test lets each one go.
class HeldStateStore final : public dataaccesstest::FailingDataAccess {
 public:
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool, DbID, std::string_view,
                                                         int64_t) override {
    hold("SelectCounters");
    return {};
  }
  base::Result<int64_t> DeleteAllProviders() override {
    hold("DeleteAllProviders");
    return {};
  }
  base::Result<std::vector<std::string>> GetAllMetrics() override {
    hold("GetAllMetrics");
    return {};
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    hold("GetProviders");
    return {};
  }
  base::Result<DbID> UpsertStatsCounter(DbID, const statsprovider::StatsCounter&,
                                        const dataaccess::UpsertStatsCounterTest&) override {
    // Counted before the call is held, so a second upsert let in beside the first would raise the
    // maximum to 2.
    const int now = ++upserting;
    if (now > maxUpserting) maxUpserting = now;
    hold("UpsertStatsCounter");
    --upserting;
    return {};
  }
  // Throws instead of returning an error, so the mode's lock has to be given up by stack
  // unwinding.
  base::Error DeleteCounter(DbID, DbID) override { throw std::runtime_error("store fault"); }

  // The name of the next call that reached the store.
  std::string NextEntered() { return *entered.Recv(base::Context::Background()).item; }
  void Release(const std::string& name) { release_[name].Send(base::Context::Background(), 1); }

  base::Chan<std::string> entered{16};
  std::atomic<int> upserting{0};
  std::atomic<int> maxUpserting{0};

 private:
  void hold(const std::string& name) {
    entered.Send(base::Context::Background(), name);
    release_[name].Recv(base::Context::Background());
  }
  // Every name passed to hold has its channel here from the start; operator[] on several threads
  // then only finds entries, where an insertion would be a data race.
  std::map<std::string, base::Chan<int>> release_{
      {"SelectCounters", base::Chan<int>(4)},     {"DeleteAllProviders", base::Chan<int>(4)},
      {"GetAllMetrics", base::Chan<int>(4)},      {"GetProviders", base::Chan<int>(4)},
      {"UpsertStatsCounter", base::Chan<int>(4)},
  };
};

class CacheModeLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<HeldStateStore>();
    locks_ = std::make_shared<Locks>();
    mode_ = newCacheMode(store_, store_, locks_).state;
  }
  void TearDown() override {
    for (std::thread& t : threads_) t.join();
  }
  template <class F>
  void Go(F f) {
    threads_.emplace_back(std::move(f));
  }
  // Waits until a writer waits for muxCntr (readers are then held back).
  void WaitForWriterOnCntr() {
    // A read still in progress does not make the try fail, so a failure shows that the writer has
    // queued. Each success is given back at once, or it would itself block the writer.
    while (locks_->muxCntr.TryRLock()) {
      locks_->muxCntr.RUnlock();
      std::this_thread::yield();
    }
  }

  std::shared_ptr<HeldStateStore> store_;
  std::shared_ptr<Locks> locks_;
  std::shared_ptr<dataaccess::StateDataAccessInterface> mode_;
  std::vector<std::thread> threads_;
};

TEST_F(CacheModeLocksTest, AProviderDeleteWaitsForCounterReadsAndHoldsBackLaterOnes) {
  Go([&] { mode_->SelectCounters(false, 0, "", 0); });
  EXPECT_EQ(store_->NextEntered(), "SelectCounters");
  Go([&] { mode_->DeleteAllProviders(); });
  WaitForWriterOnCntr();
  Go([&] { mode_->GetAllMetrics(); });
  store_->Release("SelectCounters");
  EXPECT_EQ(store_->NextEntered(), "DeleteAllProviders");
  store_->Release("DeleteAllProviders");
  EXPECT_EQ(store_->NextEntered(), "GetAllMetrics");
  store_->Release("GetAllMetrics");
}

TEST_F(CacheModeLocksTest, CounterUpsertsRunOneAtATimeBesideProviderReads) {
  Go([&] { mode_->UpsertStatsCounter(101, {}, {}); });
  EXPECT_EQ(store_->NextEntered(), "UpsertStatsCounter");
  Go([&] { mode_->UpsertStatsCounter(102, {}, {}); });
  Go([&] { mode_->GetProviders(); });
  // The second upsert is waiting for the first, so the provider read is the next to arrive even
  // though it was started last.
  EXPECT_EQ(store_->NextEntered(), "GetProviders");
  store_->Release("GetProviders");
  store_->Release("UpsertStatsCounter");
  EXPECT_EQ(store_->NextEntered(), "UpsertStatsCounter");
  store_->Release("UpsertStatsCounter");
  // Joined here so that the maximum is read after both upserts have ended; the list is then
  // cleared because a thread cannot be joined twice.
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  EXPECT_EQ(store_->maxUpserting.load(), 1);
}

TEST_F(CacheModeLocksTest, AFaultInTheStoreReleasesTheLock) {
  EXPECT_THROW(mode_->DeleteCounter(101, 0), std::runtime_error);
  // The write lock can be had only if no reader or writer still holds muxCntr.
  EXPECT_TRUE(locks_->muxCntr.TryLock());
  locks_->muxCntr.Unlock();
}

}  // namespace
}  // namespace peldor::dataaccessmgr::cachemode
