/*
 * Checks which calls of LockedState and LockedCore may overlap. Calls run on their own threads
 * against a store whose operations a CallGate can stop halfway, so a test can fix the moment at
 * which one call is inside the store while another tries to get in. NextEntered gives the
 * operation that reached the store next, and each held call needs its own Release before its
 * thread can end. The tests share the Locks object with the wrapper, which lets them probe a lock
 * directly.
 */
#include "dataaccessmgr/grouplocks/group_locks.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "testing/failing_data_access.h"
#include "testing/gated_data_access.h"

namespace peldor::dataaccessmgr::grouplocks {
namespace {

using dbs::DbID;

// A store fault that escapes as an exception.
class ThrowingStore final : public dataaccesstest::FailingDataAccess {
 public:
  // Runs while LockedState::DeleteCounter holds muxCntr for writing, so the exception has to pass
  // through the scope of that guard.
  base::Error DeleteCounter(DbID, DbID) override { throw std::runtime_error("store fault"); }
};

class GroupLocksTest : public ::testing::Test {
 protected:
  // Operations held here stop at the gate in every test of the fixture; a test that needs others
  // held adds them itself before starting its threads.
  void SetUp() override {
    for (const char* op : {"SelectCounters", "DeleteAllProviders", "GetAllMetrics", "GetProviders",
                           "UpsertStatsCounter"}) {
      gate_->Hold(op);
    }
  }
  // Joins before the members are destroyed, as the threads use state_ and gate_. A held call that
  // was never released would block here for good. The checks in the tests are EXPECT and not
  // ASSERT, so a failed one still goes on to the Release calls.
  void TearDown() override {
    for (std::thread& t : threads_) t.join();
  }
  template <class F>
  void Go(F f) {
    threads_.emplace_back(std::move(f));
  }
  // Waits until a writer waits for muxCntr (readers are then held back).
  void WaitForWriterOnCntr() {
    // A read lock can still be taken while only readers hold muxCntr, so success means that the
    // writer has not queued yet. Each successful probe is given back at once, since keeping it
    // would itself hold the writer out.
    while (locks_->muxCntr.TryRLock()) {
      locks_->muxCntr.RUnlock();
      std::this_thread::yield();
    }
  }

  std::shared_ptr<dataaccesstest::CallGate> gate_ = std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<Locks> locks_ = std::make_shared<Locks>();
  // Built from gate_ and locks_, which must therefore be declared before it.
  LockedState state_{std::make_shared<dataaccesstest::GatedState>(
                         std::make_shared<dataaccesstest::FailingDataAccess>(), gate_),
                     locks_};
  std::vector<std::thread> threads_;
};

// The read holds muxCntr shared, the delete queues for it exclusively, and the second read comes
// after the queued writer. The expected order of entry is thus SelectCounters, DeleteAllProviders,
// GetAllMetrics.
TEST_F(GroupLocksTest, AProviderDeleteWaitsForCounterReadsAndHoldsBackLaterOnes) {
  Go([&] { std::ignore = state_.SelectCounters(false, 0, "", 0); });
  EXPECT_EQ(gate_->NextEntered(), "SelectCounters");
  Go([&] { std::ignore = state_.DeleteAllProviders(); });
  // Without this wait GetAllMetrics could take its read lock before the delete has queued, and
  // would enter the store first.
  WaitForWriterOnCntr();
  Go([&] { std::ignore = state_.GetAllMetrics(); });
  gate_->Release("SelectCounters");
  EXPECT_EQ(gate_->NextEntered(), "DeleteAllProviders");
  gate_->Release("DeleteAllProviders");
  EXPECT_EQ(gate_->NextEntered(), "GetAllMetrics");
  gate_->Release("GetAllMetrics");
}

// An upsert takes muxCntr for writing and muxProvider for reading. The second upsert therefore
// stops at muxCntr, while GetProviders shares muxProvider with the first.
TEST_F(GroupLocksTest, CounterUpsertsRunOneAtATimeBesideProviderReads) {
  Go([&] { std::ignore = state_.UpsertStatsCounter(101, {}, {}); });
  EXPECT_EQ(gate_->NextEntered(), "UpsertStatsCounter");
  Go([&] { std::ignore = state_.UpsertStatsCounter(102, {}, {}); });
  Go([&] { std::ignore = state_.GetProviders(); });
  // The provider read passes the first upsert; the second upsert is still outside the store.
  EXPECT_EQ(gate_->NextEntered(), "GetProviders");
  EXPECT_EQ(gate_->Calls("UpsertStatsCounter"), 1);
  gate_->Release("GetProviders");
  gate_->Release("UpsertStatsCounter");
  EXPECT_EQ(gate_->NextEntered(), "UpsertStatsCounter");
  gate_->Release("UpsertStatsCounter");
}

// Both lists hold muxCntr for reading, so the second enters the store before the first is
// released. The delete needs the same lock for writing and stays outside until both have left.
TEST_F(GroupLocksTest, ListsStoredAtOnceRunSideBySideAndACounterDeleteWaitsForThem) {
  gate_->Hold("UpsertStatsCountersAtOnce");
  gate_->Hold("DeleteCounter");
  Go([&] { std::ignore = state_.UpsertStatsCountersAtOnce(101, {}); });
  EXPECT_EQ(gate_->NextEntered(), "UpsertStatsCountersAtOnce");
  Go([&] { std::ignore = state_.UpsertStatsCountersAtOnce(102, {}); });
  EXPECT_EQ(gate_->NextEntered(), "UpsertStatsCountersAtOnce");
  Go([&] { std::ignore = state_.DeleteCounter(101, 7); });
  WaitForWriterOnCntr();
  EXPECT_EQ(gate_->Calls("DeleteCounter"), 0);
  // Two calls are held, so it takes two releases before the last read lock is gone and the delete
  // can enter.
  gate_->Release("UpsertStatsCountersAtOnce");
  gate_->Release("UpsertStatsCountersAtOnce");
  EXPECT_EQ(gate_->NextEntered(), "DeleteCounter");
  gate_->Release("DeleteCounter");
}

TEST(GroupLocks, AFaultInTheStoreReleasesTheLock) {
  auto locks = std::make_shared<Locks>();
  LockedState state(std::make_shared<ThrowingStore>(), locks);
  EXPECT_THROW(state.DeleteCounter(101, 0), std::runtime_error);
  // Succeeds only if the guard gave the lock back while the exception unwound the call.
  EXPECT_TRUE(locks->muxCntr.TryLock());
  locks->muxCntr.Unlock();
}

TEST(GroupLocks, CoreWritesExcludeReadsOfTheirGroupOnly) {
  auto gate = std::make_shared<dataaccesstest::CallGate>();
  auto locks = std::make_shared<Locks>();
  LockedCore core(std::make_shared<dataaccesstest::GatedCore>(
                      std::make_shared<dataaccesstest::FailingDataAccess>(), gate),
                  locks);
  gate->Hold("InsertCounterSet");
  // A jthread joins in its destructor. Declared after gate, locks and core, it is joined before
  // they are destroyed, provided that the held insert has been released by then.
  std::jthread writer([&] {
    dbs::CounterSet set;
    std::ignore = core.InsertCounterSet(set);
  });
  EXPECT_EQ(gate->NextEntered(), "InsertCounterSet");
  EXPECT_FALSE(locks->muxCntrSets.TryRLock());
  // Runs on the test's own thread: if it needed muxCntrSets it would hang, because the writer is
  // released only further down.
  std::ignore = core.GetAcqSpecs();  // another group: not held back
  EXPECT_EQ(gate->Calls("GetAcqSpecs"), 1);
  gate->Release("InsertCounterSet");
}

}  // namespace
}  // namespace peldor::dataaccessmgr::grouplocks
