/*
 * Checks the bounded Executor by holding its workers with signals. Where a test uses a single
 * worker, a task parked on a gate keeps it busy, so the tasks submitted next stay in the queue and
 * can be counted. Results are read after a wait, a join or the destructor has made them final.
 */
#include "base/sync/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "base/errors/panic.h"
#include "base/sync/done.h"
#include "base/sync/wait_group.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

ExecutorConfig Config(std::size_t workers, std::size_t queue_capacity) {
  ExecutorConfig config;
  config.workers = workers;
  config.queue_capacity = queue_capacity;
  return config;
}

TEST(ExecutorTest, ThrowingTaskDoesNotEndItsWorker) {
  Executor ex(Config(1, 8));
  WaitGroup wg;
  wg.Add(4);
  std::atomic<int> ran{0};
  // With one worker, the fourth task can run only if the same thread survived all three throws.
  // Done comes before each throw, as nothing after it would run.
  ASSERT_TRUE(ex.TrySubmit([&] {
    wg.Done();
    throw std::runtime_error("boom");
  }));
  ASSERT_TRUE(ex.TrySubmit([&] {
    wg.Done();
    throw Panic("must not happen");
  }));
  ASSERT_TRUE(ex.TrySubmit([&] {
    wg.Done();
    throw 42;
  }));
  ASSERT_TRUE(ex.TrySubmit([&] {
    ++ran;
    wg.Done();
  }));
  wg.Wait();
  EXPECT_EQ(ran.load(), 1);
}

TEST(ExecutorTest, FullQueueRefusesNonBlockingSubmit) {
  Executor ex(Config(1, 2));
  DoneSignal gate;
  DoneSignal started;
  ASSERT_TRUE(ex.TrySubmit([&] {
    started.Close();
    gate.Wait();
  }));
  started.Wait();  // the worker is busy, the queue is empty
  EXPECT_TRUE(ex.TrySubmit([] {}));
  EXPECT_TRUE(ex.TrySubmit([] {}));
  EXPECT_EQ(ex.Queued(), 2u);
  // The running task has left the queue, so the two waiting ones alone fill the capacity of 2.
  EXPECT_FALSE(ex.TrySubmit([] {}));

  // A blocking submit gives up when its context ends.
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_TRUE(ex.Submit(ctx, [] {}).Is(Canceled));

  // ... and goes through once there is room.
  std::atomic<bool> last_ran{false};
  std::jthread submitter(
      [&] { EXPECT_FALSE(ex.Submit(Context::Background(), [&] { last_ran = true; })); });
  gate.Close();
  // Joining before the shutdown matters: a submit still waiting for room would get
  // ExecutorShutDown instead of its place.
  submitter.join();
  ex.Shutdown(ShutdownMode::kDrain);
  EXPECT_TRUE(last_ran.load());
}

TEST(ExecutorTest, RecoveryHookWrapsEveryTask) {
  std::atomic<int> hooked{0};
  std::atomic<int> failures{0};
  ExecutorConfig config;
  config.workers = 2;
  config.recover = [&](const std::function<void()>& run) {
    ++hooked;
    try {
      run();
    } catch (const std::exception&) {
      ++failures;
    }
  };
  {
    Executor ex(std::move(config));
    for (int i = 0; i < 10; ++i) {
      ASSERT_FALSE(ex.Submit(Context::Background(), [i] {
        if (i % 2 == 0) throw std::runtime_error("even");
      }));
    }
  }  // the destructor drains
  EXPECT_EQ(hooked.load(), 10);
  // Of i = 0 to 9, the even values 0, 2, 4, 6 and 8 throw, hence 5 failures in 10 hooked runs.
  EXPECT_EQ(failures.load(), 5);
}

TEST(ExecutorTest, ShutdownDrainsOrDrops) {
  struct Case {
    ShutdownMode mode;
    // Draining runs the gated task and the three queued behind it, 4 in all; cancelling leaves
    // just the gated one, already running.
    int expected_runs;
  } cases[] = {{ShutdownMode::kDrain, 4}, {ShutdownMode::kCancel, 1}};
  for (const Case& c : cases) {
    Executor ex(Config(1, 8));
    DoneSignal gate;
    DoneSignal started;
    std::atomic<int> runs{0};
    ASSERT_TRUE(ex.TrySubmit([&] {
      started.Close();
      gate.Wait();
      ++runs;
    }));
    started.Wait();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ex.TrySubmit([&] { ++runs; }));
    std::jthread closer([&] { ex.Shutdown(c.mode); });
    // Wait until the shutdown has begun: from then on nothing new is taken.
    while (!ex.Submit(Context::Background(), [] {}).Is(ExecutorShutDown)) {
    }
    // Opening the gate sooner would let the worker take queued tasks before kCancel drops them.
    gate.Close();
    closer.join();
    EXPECT_EQ(runs.load(), c.expected_runs);
    EXPECT_TRUE(ex.Submit(Context::Background(), [] {}).Is(ExecutorShutDown));
    ex.Shutdown();  // again: nothing happens
  }
}

}  // namespace
}  // namespace peldor::base
