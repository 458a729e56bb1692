#include "base/morrant/flush_task.h"

#include <gtest/gtest.h>

#include <atomic>

#include "testing/eventually.h"

namespace peldor::base::morrant {
namespace {

using namespace std::chrono_literals;

// Flushes that outlast the interval, as reports to a peer that never answers do: each one lets
// two intervals pass, so a tick always waits when it returns, and the first waits on the peer
// until its context ends. Stop ends the task all the same, without a flush more (a task that
// took the waiting ticks first would flush on for as long as they come: ten times here).
TEST(MorrantFlushTask, StopEndsTheTaskWhileFlushesOutlastTheInterval) {
  FakeClock clock;
  std::atomic<int> flushes{0};
  std::atomic<bool> endedByStop{false};
  FlushTask task(1s, clock, [&](const Context& ctx) {
    const int n = ++flushes;
    if (n <= 10) clock.Advance(2s);
    if (n > 1) return;
    ctx.Wait();
    endedByStop = true;
  });
  task.Start();
  clock.BlockUntilPending(1);
  clock.Advance(1s);
  ASSERT_TRUE(peldor::testing::Eventually([&] { return flushes == 1; }));
  task.Stop();
  EXPECT_TRUE(endedByStop);
  EXPECT_EQ(flushes, 1);
}

}  // namespace
}  // namespace peldor::base::morrant
