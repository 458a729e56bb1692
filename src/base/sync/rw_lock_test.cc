#include "base/sync/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(RwLockTest, WaitingWriterHoldsBackLaterReaders) {
  RwLock lock;
  lock.RLock();  // an early reader holds the lock

  std::mutex order_mu;
  std::vector<std::string> order;
  auto record = [&](const char* what) {
    std::lock_guard g(order_mu);
    order.push_back(what);
  };

  std::jthread writer([&] {
    lock.Lock();
    record("writer");
    lock.Unlock();
  });
  // Once the writer waits, a new reader is refused...
  while (lock.TryRLock()) {
    lock.RUnlock();
    std::this_thread::yield();
  }
  // ... and a blocking one waits behind the writer.
  std::jthread late_reader([&] {
    lock.RLock();
    record("late reader");
    lock.RUnlock();
  });
  std::this_thread::sleep_for(20ms);  // lets a wrong lock admit the late reader early
  {
    std::lock_guard g(order_mu);
    EXPECT_TRUE(order.empty());
  }
  lock.RUnlock();
  writer.join();
  late_reader.join();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "writer");
  EXPECT_EQ(order[1], "late reader");
}

TEST(RwLockTest, ReleasedOnAnotherThread) {
  RwLock lock;
  lock.Lock();
  std::jthread([&] { lock.Unlock(); }).join();
  EXPECT_TRUE(lock.TryRLock());
  EXPECT_TRUE(lock.TryRLock());  // readers share
  EXPECT_FALSE(lock.TryLock());
  std::jthread([&] {
    lock.RUnlock();
    lock.RUnlock();
  }).join();
  EXPECT_TRUE(lock.TryLock());
  lock.Unlock();
}

TEST(RwLockTest, ContextEndsTheWait) {
  RwLock lock;
  lock.Lock();
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread writer([&, ctx = ctx] { EXPECT_TRUE(lock.Lock(ctx).Is(Canceled)); });
  std::jthread reader([&, ctx = ctx] { EXPECT_TRUE(lock.RLock(ctx).Is(Canceled)); });
  std::this_thread::sleep_for(10ms);
  cancel();
  writer.join();
  reader.join();
  lock.Unlock();
  // The given-up writer no longer holds readers back.
  EXPECT_FALSE(lock.RLock(Context::Background()));
  lock.RUnlock();
}

// A held lock with many writers and readers queued behind it: a release wakes only who may go,
// and each release passes the lock on, so every queued writer and reader gets in.
TEST(RwLockTest, EveryQueuedWaiterGetsIn) {
  constexpr int kWriters = 16;
  constexpr int kReaders = 16;
  constexpr int kRounds = 50;
  RwLock lock;
  lock.Lock();
  int inside = 0;  // writers inside; guarded by the lock itself
  std::atomic<int> writes{0};
  std::atomic<int> reads{0};
  std::atomic<bool> overlapped{false};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
          lock.Lock();
          if (++inside != 1) overlapped = true;
          --inside;
          ++writes;
          lock.Unlock();
        }
      });
    }
    for (int i = 0; i < kReaders; ++i) {
      threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
          lock.RLock();
          if (inside != 0) overlapped = true;
          ++reads;
          lock.RUnlock();
        }
      });
    }
    std::this_thread::sleep_for(20ms);  // lets them queue behind the held lock
    lock.Unlock();
  }
  EXPECT_EQ(writes.load(), kWriters * kRounds);
  EXPECT_EQ(reads.load(), kReaders * kRounds);
  EXPECT_FALSE(overlapped.load());
}

// A writer that gives up does not strand the writers and readers queued with it.
TEST(RwLockTest, AGivenUpWriterStrandsNoOtherWaiter) {
  RwLock lock;
  lock.RLock();
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> done{0};
  std::jthread quitter([&, ctx = ctx] { EXPECT_TRUE(lock.Lock(ctx).Is(Canceled)); });
  while (lock.TryRLock()) {  // until the quitter waits
    lock.RUnlock();
    std::this_thread::yield();
  }
  std::jthread writer([&] {
    lock.Lock();
    ++done;
    lock.Unlock();
  });
  std::jthread reader([&] {
    lock.RLock();
    ++done;
    lock.RUnlock();
  });
  std::this_thread::sleep_for(10ms);
  cancel();
  quitter.join();
  lock.RUnlock();
  writer.join();
  reader.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_TRUE(lock.TryLock());
  lock.Unlock();
}

TEST(RwLockTest, ReleasingAnUnheldLockPanics) {
  RwLock lock;
  EXPECT_THROW(lock.Unlock(), Panic);
  EXPECT_THROW(lock.RUnlock(), Panic);
}

TEST(RwLockTest, WritersExcludeEachOtherAndReaders) {
  RwLock lock;
  int value = 0;
  std::atomic<bool> torn{false};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          lock.Lock();
          ++value;
          ++value;
          lock.Unlock();
        }
      });
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          lock.RLock();
          if (value % 2 != 0) torn = true;
          lock.RUnlock();
        }
      });
    }
  }
  EXPECT_EQ(value, 4 * 2000 * 2);
  EXPECT_FALSE(torn.load());
}

TEST(RwLockTest, GuardsReleaseOnEveryWayOutUnlessHandedOver) {
  RwLock l;
  try {
    WriteGuard g(l);
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  {
    ReadGuard g(l);
    EXPECT_FALSE(l.TryLock());
  }
  {
    WriteGuard g(l);
    g.Dismiss();
  }
  EXPECT_FALSE(l.TryRLock());
  l.Unlock();
  EXPECT_TRUE(l.TryLock());
  l.Unlock();
}

}  // namespace
}  // namespace peldor::base
