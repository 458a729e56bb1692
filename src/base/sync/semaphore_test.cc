/*
 * Checks the unit count, the order of waiters and the two ways a wait can end, with real threads
 * and short sleeps that give a blocked Acquire time to join the queue.
 */
#include "base/sync/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(SemaphoreTest, CountsUnits) {
  Semaphore sem(3);
  EXPECT_TRUE(sem.TryAcquire(2));
  EXPECT_FALSE(sem.TryAcquire(2));
  EXPECT_TRUE(sem.TryAcquire(1));
  EXPECT_FALSE(sem.TryAcquire(1));
  sem.Release(3);
  // An Error tests true when it holds a failure, so EXPECT_FALSE asserts that the units were
  // taken.
  EXPECT_FALSE(sem.Acquire(Context::Background(), 3));
  sem.Release(3);
  EXPECT_THROW(sem.Release(1), Panic);
}

TEST(SemaphoreTest, NeverMoreHoldersThanCapacity) {
  Semaphore sem(2);
  std::atomic<int> holders{0};
  std::atomic<int> most{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 500; ++i) {
          ASSERT_FALSE(sem.Acquire(Context::Background()));
          int now = ++holders;
          int seen = most.load();
          // A failed exchange reloads `seen`, so the loop ends once `most` is at least `now`.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          --holders;
          sem.Release();
        }
      });
    }
  }
  EXPECT_LE(most.load(), 2);
  EXPECT_TRUE(sem.TryAcquire(2));
}

TEST(SemaphoreTest, CancelledAcquireTakesNothingAndUnblocksTheQueue) {
  Semaphore sem(2);
  ASSERT_TRUE(sem.TryAcquire(1));
  auto [ctx, cancel] = WithCancel(Context::Background());
  // A large request waits at the head and holds back a small one behind it.
  std::jthread big([&, ctx = ctx] { EXPECT_TRUE(sem.Acquire(ctx, 2).Is(Canceled)); });
  std::this_thread::sleep_for(10ms);
  // One of the two units is free, yet the queued request for 2 makes TryAcquire refuse.
  EXPECT_FALSE(sem.TryAcquire(1));
  std::atomic<bool> small_got{false};
  std::jthread small([&] {
    EXPECT_FALSE(sem.Acquire(Context::Background(), 1));
    small_got = true;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(small_got.load());
  cancel();
  big.join();
  small.join();
  EXPECT_TRUE(small_got.load());
  // One unit comes from the first TryAcquire and one from the small request; the cancelled request
  // added none.
  sem.Release(2);
  EXPECT_TRUE(sem.TryAcquire(2));
}

TEST(SemaphoreTest, RequestLargerThanCapacityWaitsForTheContext) {
  FakeClock clock;
  Semaphore sem(1);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 1s, clock);
  std::jthread advancer([&] { clock.Advance(1s); });
  // Five units never fit in one, even with nothing used. The advance may come before or during the
  // wait: WaitOrEnd tests the context in both cases.
  EXPECT_TRUE(sem.Acquire(ctx, 5).Is(DeadlineExceeded));
}

}  // namespace
}  // namespace peldor::base
