#include "base/proc/signal_hub.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace peldor::base::proc {
namespace {

// The hub must own the signals before any other thread exists in this test program.
class HubFirst : public ::testing::Environment {
 public:
  void SetUp() override { SignalHub::Process(); }
};
const auto* const kHubFirst = ::testing::AddGlobalTestEnvironment(new HubFirst);

TEST(SignalHub, DeliversToEverySubscriberAndKeepsOnePendingSignal) {
  Chan<int> a(1);
  Chan<int> b(1);
  auto& hub = SignalHub::Process();
  auto id_a = hub.Subscribe(a);
  auto id_b = hub.Subscribe(b);

  const Context bg = Context::Background();
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_EQ(a.Recv(bg).item, SIGTERM);
  EXPECT_EQ(b.Recv(bg).item, SIGTERM);

  // b is not read while two more signals arrive: its slot keeps the first, the second is lost.
  // `last` subscribes after b, so once it has both signals the hub has offered both to b.
  hub.Unsubscribe(id_a);
  Chan<int> last(2);
  auto id_last = hub.Subscribe(last);
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(last.Recv(bg).item, SIGINT);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_EQ(last.Recv(bg).item, SIGTERM);
  EXPECT_EQ(b.Recv(bg).item, SIGINT);
  EXPECT_FALSE(b.TryRecv().has_value());
  EXPECT_FALSE(a.TryRecv().has_value());
  hub.Unsubscribe(id_last);
  hub.Unsubscribe(id_b);
}

}  // namespace
}  // namespace peldor::base::proc

namespace peldor::base::proc {
namespace {

TEST(SignalHubDeath, ASignalNobodyListensForEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kill(getpid(), SIGTERM);
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace peldor::base::proc
