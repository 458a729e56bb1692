/*
 * Checks the one-time raise, by direct call and by real signals sent to the test's own process.
 */
#include "base/proc/server_shutdown.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "base/proc/signal_hub.h"

namespace peldor::base::proc {
namespace {

TEST(ServerShutdown, RaisesOnceWhoeverComesFirst) {
  ServerShutdown s;
  EXPECT_FALSE(s.Raised().IsClosed());
  EXPECT_TRUE(s.Shutdown());
  EXPECT_FALSE(s.Shutdown());
  EXPECT_TRUE(s.Raised().IsClosed());
}

TEST(ServerShutdown, FirstSignalRaisesLaterOnesOnlyReport) {
  ServerShutdown s;
  Chan<int> firsts(4);
  Chan<int> laters(4);
  s.HandleInterrupts([firsts] { firsts.TrySend(1); }, [laters] { laters.TrySend(1); });
  s.HandleInterrupts([] { FAIL() << "second handler"; }, [] {});

  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  // Once this returns, the task has read SIGTERM, so the one-slot channel has room for SIGINT.
  EXPECT_TRUE(s.Raised().Wait());
  EXPECT_TRUE(firsts.Recv(Context::Background()).ok());
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(laters.Recv(Context::Background()).ok());
  // Receiving from `laters` first proves SIGINT was handled, so an empty `firsts` means onFirst
  // ran once.
  EXPECT_FALSE(firsts.TryRecv().has_value());
}

}  // namespace
}  // namespace peldor::base::proc
