/*
 * Tests the runner's promises with real threads: tasks do not wait for each other, idle threads
 * end, and the destructor waits for running tasks. Latches fix the order of steps where it
 * matters, and short idle lifetimes keep the tests quick.
 */
#include "ppm/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "testing/eventually.h"

namespace peldor::ppm {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;

TEST(TaskRunnerTest, EveryTaskStartsAtOnceWhileTheOthersBlock) {
  constexpr int kTasks = 20;
  std::latch allStarted(kTasks);
  std::atomic<int> finished = 0;
  {
    taskRunner runner;
    // Each task waits for all the others to have started: one left queued behind another would
    // leave them all waiting.
    for (int i = 0; i < kTasks; ++i) {
      runner.run([&] {
        allStarted.arrive_and_wait();
        ++finished;
      });
    }
    EXPECT_TRUE(Eventually([&] { return finished == kTasks; }));
    // Still 20 after the tasks have ended, as the default idle lifetime of 30 s has not passed.
    EXPECT_EQ(runner.threads(), static_cast<std::size_t>(kTasks));
  }
}

TEST(TaskRunnerTest, IdleThreadsEndAndLaterTasksStillRun) {
  taskRunner runner(10ms);
  std::latch release(1);
  std::atomic<int> finished = 0;
  for (int i = 0; i < 5; ++i) {
    runner.run([&] {
      release.wait();
      ++finished;
    });
  }
  release.count_down();
  // Threads counted out here may still await their join, which the next run() does.
  ASSERT_TRUE(Eventually([&] { return finished == 5 && runner.threads() == 0; }))
      << runner.threads() << " threads left";

  runner.run([&] { ++finished; });
  EXPECT_TRUE(Eventually([&] { return finished == 6; }));
}

TEST(TaskRunnerTest, TheRunnerGoesOnlyAfterItsRunningTasksEnd) {
  std::atomic<bool> ended = false;
  std::latch started(1);
  {
    taskRunner runner(1ms);
    runner.run([&] {
      started.count_down();
      std::this_thread::sleep_for(50ms);
      ended = true;
    });
    // The first task now holds its thread, so the empty task needs a second one, which can idle
    // out after 1 ms during the 50 ms sleep.
    started.wait();
    // Threads that ended idle meanwhile are joined too.
    runner.run([] {});
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace peldor::ppm
