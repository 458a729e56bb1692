#include "base/sync/select.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/sync/done.h"
#include "base/sync/timer.h"

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

TEST(SelectTest, TakesTheReadyCase) {
  Chan<int> numbers(1);
  Chan<std::string> words(1);
  ASSERT_TRUE(words.TrySend("hello"));
  std::optional<int> n;
  std::optional<std::string> w;
  Select sel;
  const int kNumber = sel.Recv(numbers, &n);
  const int kWord = sel.Recv(words, &w);
  SelectResult r = sel.Wait();
  EXPECT_NE(kNumber, kWord);
  EXPECT_EQ(r.index, kWord);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(w, "hello");
  EXPECT_FALSE(n.has_value());
}

TEST(SelectTest, DefaultWhenNothingIsReady) {
  Chan<int> ch;
  Select sel;
  sel.Recv(ch);
  sel.Send(ch, 1);
  const int kDefault = sel.Default();
  EXPECT_EQ(sel.Wait().index, kDefault);
}

TEST(SelectTest, EndsWithTheContext) {
  Chan<int> ch;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(10ms);
    cancel();
  });
  Select sel;
  sel.Recv(ch);
  sel.Send(ch, 1);
  SelectResult r = sel.Wait(ctx);
  EXPECT_TRUE(r.Ended());
}

TEST(SelectTest, AnEndedContextWinsOverReadyCases) {
  Chan<int> ready(1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::optional<int> got;
  Select sel;
  sel.Recv(ready, &got);
  sel.Default();
  // A loop whose channel is never empty: each pass refills it, and the third cancels.
  int passes = 0;
  for (;;) {
    ASSERT_TRUE(ready.TrySend(passes));
    if (++passes == 3) cancel();
    if (sel.Wait(ctx).Ended()) break;
    ASSERT_LT(passes, 3);
  }
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(ready.TryRecv(), 2);  // the item that came with the end is left in the channel
}

TEST(SelectTest, ChoosesAtRandomAmongReadyCases) {
  Chan<int> a(1);
  Chan<int> b(1);
  int taken[2] = {0, 0};
  for (int i = 0; i < 200; ++i) {
    a.TrySend(1);
    b.TrySend(2);
    Select sel;
    int ia = sel.Recv(a);
    sel.Recv(b);
    ++taken[sel.Wait().index == ia ? 0 : 1];
  }
  // Each side wins with probability 1/2 per round; losing all 200 is not a realistic outcome.
  EXPECT_GT(taken[0], 0);
  EXPECT_GT(taken[1], 0);
}

TEST(SelectTest, SendCaseMeetsAWaitingReceiver) {
  Chan<std::string> ch;
  std::jthread receiver([&] {
    RecvResult<std::string> r = ch.Recv(Context::Background());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.item, "item");
  });
  Chan<int> never;
  Select sel;
  sel.Recv(never);
  const int kSend = sel.Send(ch, std::string("item"));
  SelectResult r = sel.Wait();
  EXPECT_EQ(r.index, kSend);
  EXPECT_TRUE(r.ok);
}

TEST(SelectTest, WaitsUntilAnotherThreadSends) {
  Chan<int> a;
  Chan<int> b;
  std::jthread sender([&] { EXPECT_TRUE(b.Send(Context::Background(), 42)); });
  std::optional<int> got;
  Select sel;
  sel.Recv(a);
  const int kB = sel.Recv(b, &got);
  SelectResult r = sel.Wait();
  EXPECT_EQ(r.index, kB);
  EXPECT_EQ(got, 42);
}

TEST(SelectTest, ClosedChannelsCompleteWithOkFalse) {
  Chan<int> in;
  Chan<int> out;
  in.Close();
  out.Close();
  Select receive;
  receive.Recv(in);
  SelectResult r = receive.Wait();
  EXPECT_EQ(r.index, 0);
  EXPECT_FALSE(r.ok);

  Select send;
  send.Send(out, 1);
  r = send.Wait();
  EXPECT_EQ(r.index, 0);
  EXPECT_FALSE(r.ok);
}

TEST(SelectTest, TimerAndDoneSignalJoinAsReceiveCases) {
  FakeClock clock;
  Timer timer(5s, clock);
  DoneSignal done;
  std::optional<Time> fired;
  Select sel;
  const int kTimer = sel.Recv(timer.C(), &fired);
  const int kDone = sel.Recv(done.C());
  std::jthread advancer([&] {
    clock.BlockUntilPending(1);
    clock.Advance(5s);
  });
  SelectResult r = sel.Wait();
  EXPECT_EQ(r.index, kTimer);
  EXPECT_EQ(fired, clock.Now());

  done.Close();
  r = sel.Wait();  // the receive cases are reusable
  EXPECT_EQ(r.index, kDone);
  EXPECT_FALSE(r.ok);
}

TEST(SelectTest, SelectsOnBothEndsOfOneChannelInTwoThreads) {
  // Two selects, each sending to and receiving from the same pair of channels in opposite
  // roles, must pair up without deadlock.
  Chan<int> x;
  Chan<int> y;
  for (int round = 0; round < 200; ++round) {
    std::jthread other([&] {
      Select sel;
      sel.Send(x, 1);
      sel.Recv(y);
      EXPECT_FALSE(sel.Wait().Ended());
    });
    Select sel;
    sel.Send(y, 2);
    sel.Recv(x);
    EXPECT_FALSE(sel.Wait().Ended());
  }
}

TEST(SelectTest, ManySelectsMoveEveryItemOnce) {
  // Producers offer each item to whichever of two channels takes it first; consumers take from
  // either. Every item arrives exactly once.
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr int kItems = 20000;
  Chan<int> a;
  Chan<int> b(8);
  std::vector<std::atomic<int>> seen(kItems);
  {
    std::vector<std::jthread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
      consumers.emplace_back([&] {
        std::optional<int> item;
        Select sel;
        const int kA = sel.Recv(a, &item);
        const int kB = sel.Recv(b, &item);
        for (;;) {
          SelectResult r = sel.Wait();
          if ((r.index == kA || r.index == kB) && r.ok) {
            seen[static_cast<std::size_t>(*item)].fetch_add(1);
          } else {
            return;  // both channels are closed once the producers are done
          }
        }
      });
    }
    {
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int i = p; i < kItems; i += kProducers) {
            Select sel;
            sel.Send(a, i);
            sel.Send(b, i);
            EXPECT_TRUE(sel.Wait().ok);
          }
        });
      }
    }
    // A receive case on a closed channel is always ready, so close both together only after
    // every item is sent; consumers end on the first closed channel they meet, after draining.
    b.Close();
    a.Close();
  }
  // Items still buffered in b when a consumer met a closed a are drained here.
  while (std::optional<int> rest = b.TryRecv()) seen[static_cast<std::size_t>(*rest)].fetch_add(1);
  int wrong = 0;
  for (auto& n : seen) {
    if (n != 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SelectTest, FakeClockDeadlineEndsTheWait) {
  FakeClock clock;
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30s, clock);
  std::jthread advancer([&] {
    clock.BlockUntilPending(1);
    clock.Advance(30s);
  });
  Chan<int> never;
  Select sel;
  sel.Recv(never);
  EXPECT_TRUE(sel.Wait(ctx).Ended());
  EXPECT_TRUE(ctx.Err().Is(DeadlineExceeded));
}

}  // namespace
}  // namespace peldor::base
