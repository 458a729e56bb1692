#include "base/proc/signal_hub.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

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

// Servers that start one after the other in a run: the ones that come after a signal see it.
TEST(SignalHub, ARunOffersItsFirstSignalToTheSubscribersThatComeLater) {
  auto& hub = SignalHub::Process();
  const std::shared_ptr<SignalSource> run = hub.NewRun();
  const Context bg = Context::Background();
  Chan<int> first(1);
  auto id_first = run->Subscribe(first);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_EQ(first.Recv(bg).item, SIGTERM);

  // Offered while subscribing: there is nothing to wait for.
  Chan<int> late(1);
  auto id_late = run->Subscribe(late);
  EXPECT_EQ(late.TryRecv(), SIGTERM);
  // A subscriber of the hub itself gets only what comes after it.
  Chan<int> direct(1);
  auto id_direct = hub.Subscribe(direct);
  EXPECT_FALSE(direct.TryRecv().has_value());

  // A later signal goes to every subscriber of the moment; the run still offers its first one.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(direct.Recv(bg).item, SIGINT);
  EXPECT_EQ(first.Recv(bg).item, SIGINT);
  EXPECT_EQ(late.Recv(bg).item, SIGINT);
  Chan<int> later(2);
  auto id_later = run->Subscribe(later);
  EXPECT_EQ(later.TryRecv(), SIGTERM);
  EXPECT_FALSE(later.TryRecv().has_value());

  // The next run of the program starts clean.
  const std::shared_ptr<SignalSource> next = hub.NewRun();
  Chan<int> again(1);
  auto id_again = next->Subscribe(again);
  EXPECT_FALSE(again.TryRecv().has_value());

  for (auto id : {id_first, id_late, id_later}) run->Unsubscribe(id);
  next->Unsubscribe(id_again);
  hub.Unsubscribe(id_direct);
}

TEST(SignalHub, ARunKeepsNothingFromBeforeItsFirstSubscriber) {
  auto& hub = SignalHub::Process();
  const std::shared_ptr<SignalSource> run = hub.NewRun();
  Chan<int> direct(1);
  auto id_direct = hub.Subscribe(direct);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_EQ(direct.Recv(Context::Background()).item, SIGTERM);

  Chan<int> first(1);
  auto id_first = run->Subscribe(first);
  EXPECT_FALSE(first.TryRecv().has_value());
  run->Unsubscribe(id_first);
  hub.Unsubscribe(id_direct);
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
