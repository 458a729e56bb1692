/*
 * Exercises the gate through its two entries: EnterIfAvailable, which answers at once, and
 * WaitUntilAvailable, which blocks. The first test stays on one thread and records what the gate
 * passes to its callback. The other two start threads to check the hand-over after a release and
 * that holders exclude each other. A successful entry keeps the gate until its own release is
 * called.
 */
#include "util/conditional_mutex_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace peldor::util {
namespace {

TEST(ConditionalMutexWaitTest, EnterIfAvailableSkipsATakenGate) {
  std::vector<bool> calls;
  auto gate = NewConditionalMutexWait([&](bool taken) { calls.push_back(taken); });

  auto first = gate->EnterIfAvailable();
  ASSERT_TRUE(first.taken);
  auto second = gate->EnterIfAvailable();
  EXPECT_FALSE(second.taken);
  second.release();  // does nothing: the gate stays with the first holder
  EXPECT_FALSE(gate->EnterIfAvailable().taken);

  first.release();
  first.release();  // a second release is ignored
  auto third = gate->EnterIfAvailable();
  EXPECT_TRUE(third.taken);
  third.release();
  // Two successful entries and their releases give four calls; the refused entries and the
  // repeated releases add none.
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
}

TEST(ConditionalMutexWaitTest, WaiterGetsTheGateAfterRelease) {
  auto gate = NewConditionalMutexWait(NoopCriticalFunc);
  auto holder = gate->EnterIfAvailable();
  ASSERT_TRUE(holder.taken);

  std::atomic<bool> entered{false};
  // Not atomic: the waiter writes it and the test reads it only after join, which orders the two.
  base::Duration waited{};
  std::thread waiter([&] {
    auto w = gate->WaitUntilAvailable();
    entered = true;
    waited = w.waited;
    w.release();
  });
  // The waiter cannot get in while the holder has the gate.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  holder.release();
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_GT(waited.count(), 0);
  EXPECT_TRUE(gate->EnterIfAvailable().taken);
}

TEST(ConditionalMutexWaitTest, OneHolderAtATime) {
  auto gate = NewConditionalMutexWait(NoopCriticalFunc);
  // Plain ints guarded by the gate alone; two threads inside at once could raise most_inside to 2.
  int inside = 0;
  int most_inside = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto w = gate->WaitUntilAvailable();
        most_inside = std::max(most_inside, ++inside);
        --inside;
        w.release();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(most_inside, 1);
}

}  // namespace
}  // namespace peldor::util
