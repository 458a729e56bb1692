/*
 * Drives ElasticExecutor with tasks that park on signals, so a test decides when a thread is busy
 * and when it may go idle. An Error that tests false means the task was accepted. A signal sent
 * from inside a task arrives before the executor counts that task as ended, so tests that need a
 * settled count poll for it with Eventually.
 */
#include "base/sync/elastic_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/sync/done.h"
#include "base/sync/wait_group.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to a minute: long enough for a loaded machine, and no timing is asserted.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(ElasticExecutorTest, EveryTaskRunsAtOnceHoweverManyAreBlocked) {
  constexpr int kTasks = 200;
  ElasticExecutor ex;
  WaitGroup allStarted;
  allStarted.Add(kTasks);
  DoneSignal release;
  WaitGroup ended;
  ended.Add(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_FALSE(ex.Run([&] {
      allStarted.Done();
      release.Wait();
      ended.Done();
    }));
  }
  // Each task waits until every one has started: only a thread per task lets them.
  allStarted.Wait();
  // Both counts are exact here, because all 200 tasks are parked on release and none can end.
  EXPECT_EQ(ex.Running(), static_cast<std::size_t>(kTasks));
  EXPECT_EQ(ex.Threads(), static_cast<std::size_t>(kTasks));
  release.Close();
  // ex is declared first and so destroyed last: without this wait a task could still use the
  // signals after they are gone.
  ended.Wait();
}

TEST(ElasticExecutorTest, AnIdleThreadTakesTheNextTask) {
  ElasticExecutorConfig config;
  config.idle_linger = std::chrono::hours(1);
  ElasticExecutor ex(config);
  for (int i = 0; i < 20; ++i) {
    DoneSignal ran;
    ASSERT_FALSE(ex.Run([&] { ran.Close(); }));
    ran.Wait();
    // ran closes inside the task, so its thread may still count as busy; a Run at that point could
    // start a second thread and break the count of 1.
    ASSERT_TRUE(Eventually([&] { return ex.Running() == 0; }));
    EXPECT_EQ(ex.Threads(), 1u);
  }
}

TEST(ElasticExecutorTest, ThreadsEndAfterTheirLingerAndNewOnesStartAfterwards) {
  ElasticExecutorConfig config;
  config.idle_linger = 10ms;
  ElasticExecutor ex(config);
  WaitGroup ran;
  ran.Add(5);
  DoneSignal release;
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(ex.Run([&] {
      ran.Done();
      release.Wait();
    }));
  }
  ran.Wait();
  release.Close();
  EXPECT_TRUE(Eventually([&] { return ex.Threads() == 0; }));
  DoneSignal again;
  ASSERT_FALSE(ex.Run([&] { again.Close(); }));
  EXPECT_TRUE(again.Wait());
}

TEST(ElasticExecutorTest, ARefusedThreadIsAnErrorAndTheTaskDoesNotRun) {
  ElasticExecutorConfig config;
  config.max_threads = 1;
  config.name = "bounded";
  ElasticExecutor ex(config);
  DoneSignal release;
  DoneSignal started;
  ASSERT_FALSE(ex.Run([&] {
    started.Close();
    release.Wait();
  }));
  started.Wait();
  std::atomic<bool> ran{false};
  Error err = ex.Run([&] { ran = true; });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "bounded: cannot start a thread: all 1 are in use");
  release.Close();
  // Once the thread is idle it takes the next task.
  ASSERT_TRUE(Eventually([&] { return ex.Running() == 0; }));
  DoneSignal later;
  EXPECT_FALSE(ex.Run([&] { later.Close(); }));
  EXPECT_TRUE(later.Wait());
  // Joining first makes the check below final: had the refused task been taken after all, it would
  // have run by now.
  ex.Shutdown();
  EXPECT_FALSE(ran.load());
}

TEST(ElasticExecutorTest, ShutdownWaitsForRunningTasksAndRefusesNewOnes) {
  ElasticExecutor ex;
  std::atomic<int> finished{0};
  DoneSignal started;
  ASSERT_FALSE(ex.Run([&] {
    started.Close();
    // The sleep gives a Shutdown that fails to wait the time to return early and be caught with
    // finished at 0.
    std::this_thread::sleep_for(50ms);
    ++finished;
  }));
  started.Wait();
  ex.Shutdown();
  EXPECT_EQ(finished.load(), 1);
  EXPECT_EQ(ex.Threads(), 0u);
  EXPECT_TRUE(ex.Run([] {}).Is(ExecutorShutDown));
  ex.Shutdown();  // again: nothing to do
}

TEST(ElasticExecutorTest, AThrowingTaskGoesToTheHookAndItsThreadLivesOn) {
  ElasticExecutorConfig config;
  std::atomic<int> caught{0};
  config.recover = [&](const std::function<void()>& run) {
    try {
      run();
    } catch (const std::runtime_error&) {
      ++caught;
    }
  };
  // With an hour's linger the thread cannot end from idleness during the test, so the counts of 1
  // below show the effect of the throw alone.
  config.idle_linger = std::chrono::hours(1);
  ElasticExecutor ex(config);
  DoneSignal threw;
  ASSERT_FALSE(ex.Run([&] {
    threw.Close();
    throw std::runtime_error("boom");
  }));
  threw.Wait();
  // threw closes before the throw, so caught may still be 0 until the task has left the hook.
  ASSERT_TRUE(Eventually([&] { return ex.Running() == 0; }));
  EXPECT_EQ(caught.load(), 1);
  EXPECT_EQ(ex.Threads(), 1u);
  DoneSignal next;
  ASSERT_FALSE(ex.Run([&] { next.Close(); }));
  EXPECT_TRUE(next.Wait());
  EXPECT_EQ(ex.Threads(), 1u);
}

}  // namespace
}  // namespace peldor::base
