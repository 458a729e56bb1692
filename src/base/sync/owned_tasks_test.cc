/*
 * Checks that Running follows the return of each body, and that destroying the owner ends the
 * context its tasks wait on and then joins them.
 */
#include "base/sync/owned_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/sync/done.h"

namespace peldor::base {
namespace {

TEST(OwnedTasksTest, RunningCountsTheTasksWhoseBodiesHaveNotReturned) {
  OwnedTasks tasks;
  DoneSignal release;
  DoneSignal started;
  tasks.Start([&] {
    started.Close();
    release.Wait();
  });
  ASSERT_TRUE(started.Wait());
  EXPECT_EQ(tasks.Running(), 1u);
  release.Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The flag is set after the body returns, so the count can lag behind release and has to be
  // polled.
  while (tasks.Running() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(tasks.Running(), 0u);
  // Starting the next joins the finished one.
  tasks.Start([] {});
}

TEST(OwnedTasksTest, TheOwnersEndStopsTheTasksWaitsAndJoinsThem) {
  std::atomic<int> ended{0};
  auto tasks = std::make_unique<OwnedTasks>();
  for (int i = 0; i < 3; ++i) {
    tasks->Start([&ended, lifetime = tasks->Lifetime()] {
      lifetime.Wait();
      ++ended;
    });
  }
  // Runs the destructor, which joins: without the join, ended could still be below 3 at the check.
  tasks.reset();
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace peldor::base
