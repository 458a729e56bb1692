/*
 * Runs WaitGroup and DoneSignal against real threads, covering normal completion, a cancelled
 * context and misuse.
 */
#include "base/sync/wait_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/sync/done.h"

namespace peldor::base {
namespace {

TEST(WaitGroupTest, WaitsForEveryTask) {
  WaitGroup wg;
  std::atomic<int> finished{0};
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    // Counted before the thread exists; counted inside it, Wait could see zero before a task had
    // registered.
    wg.Add();
    threads.emplace_back([&] {
      ++finished;
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(finished.load(), 8);
  wg.Wait();  // zero: returns at once
}

TEST(WaitGroupTest, ContextEndsTheWait) {
  WaitGroup wg;
  wg.Add(1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&] { cancel(); });
  // The count stays at 1 here, so only the cancelled context can end this wait.
  EXPECT_FALSE(wg.Wait(ctx));
  wg.Done();
  EXPECT_TRUE(wg.Wait(ctx));  // done already wins over the ended context
}

TEST(WaitGroupTest, NegativeCountPanics) {
  WaitGroup wg;
  EXPECT_THROW(wg.Done(), Panic);
}

TEST(DoneSignalTest, CloseWakesEveryWaiter) {
  DoneSignal done;
  EXPECT_FALSE(done.IsClosed());
  DoneSignal copy = done;  // copies share the signal
  std::vector<std::jthread> waiters;
  std::atomic<int> woken{0};
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      EXPECT_TRUE(copy.Wait());
      ++woken;
    });
  }
  done.Close();
  // A second Close must be harmless.
  done.Close();
  // A waiter counts itself after its Wait returns, so the total is complete only once all have
  // been joined.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
  EXPECT_TRUE(copy.IsClosed());

  DoneSignal never;
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_FALSE(never.Wait(ctx));
}

}  // namespace
}  // namespace peldor::base
