/*
 * Checks Chan's sending, receiving, closing and cancelling, both without a buffer and with one.
 * Each check is a plain function that takes a capacity; kChanCases pairs it with the capacities it
 * is meant for, and one parameterized test runs each row. Blocking is tested with a second thread
 * and a Pause. Each channel is declared before the threads that use it, so the std::jthread
 * destructors join them while the channel still exists.
 */
#include "base/sync/chan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace peldor::base {
namespace {

using namespace std::chrono_literals;

// Gives a wrong implementation the chance to let a blocked call through. Never a timing check:
// correct code passes whatever the pause.
void Pause() { std::this_thread::sleep_for(20ms); }

// One row of the table: `name` becomes part of the test's name, and `capacity` is passed to
// `check`.
struct ChanCase {
  const char* name;
  std::size_t capacity;
  std::function<void(std::size_t capacity)> check;
};

// Holds for capacity 0 only: with a buffer, Send would return at once and set `sent` before any
// receiver came.
void UnbufferedSendWaitsForReceiver(std::size_t capacity) {
  Chan<int> ch(capacity);
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    EXPECT_TRUE(ch.Send(Context::Background(), 7));
    sent = true;
  });
  Pause();
  EXPECT_FALSE(sent.load());
  // The waiting item stays with its sender and does not count as buffered.
  EXPECT_EQ(ch.Len(), 0u);
  RecvResult<int> r = ch.Recv(Context::Background());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.item, 7);
  // Recv can return before the sender thread has stored true, so `sent` is checked only after the
  // join.
  sender.join();
  EXPECT_TRUE(sent.load());
}

// The first TrySend finds neither a buffer nor a receiver. The loop at the end then repeats until
// the receiver thread is waiting in Recv; a refused 2 is dropped and a fresh one offered, so
// exactly one arrives.
void TrySendNeedsAWaitingReceiver(std::size_t capacity) {
  Chan<int> ch(capacity);
  EXPECT_FALSE(ch.TrySend(1));
  std::jthread receiver([&] {
    RecvResult<int> r = ch.Recv(Context::Background());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(*r.item, 2);
  });
  while (!ch.TrySend(2)) std::this_thread::yield();
}

// With capacity 0 the loops do nothing, and the channel counts as full from the start. With 3 it
// takes 0, 1 and 2 and refuses 99.
void TrySendOnFullReturnsFalse(std::size_t capacity) {
  Chan<int> ch = MakeChan<int>(capacity);
  EXPECT_EQ(ch.Cap(), capacity);
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_TRUE(ch.TrySend(static_cast<int>(i)));
  EXPECT_EQ(ch.Len(), capacity);
  EXPECT_FALSE(ch.TrySend(99));
  EXPECT_EQ(ch.Len(), capacity);
  // The refused item was dropped, the buffered ones come out in order.
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(ch.TryRecv(), static_cast<int>(i));
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

void SendOnClosedReturnsFalse(std::size_t capacity) {
  Chan<std::string> ch(capacity);
  ch.Close();
  ch.Close();  // idempotent
  EXPECT_FALSE(ch.TrySend("a"));
  EXPECT_FALSE(ch.Send(Context::Background(), "b"));
  EXPECT_EQ(ch.Len(), 0u);
}

void CloseReleasesBlockedSender(std::size_t capacity) {
  Chan<int> ch(capacity);
  // Fills the buffer first, so that the Send below has to wait.
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(ch.TrySend(0));
  // Starts at -1, so a Send that never reported cannot pass for one that returned false.
  std::atomic<int> result{-1};
  std::jthread sender([&] { result = ch.Send(Context::Background(), 1) ? 1 : 0; });
  Pause();
  ch.Close();
  sender.join();
  EXPECT_EQ(result.load(), 0);
}

// With capacity 4, Recv must give 0 to 3 in order even though the channel is closed, and only then
// kClosed. With capacity 0 there is nothing to drain, and the first Recv reports kClosed.
void CloseDrainsBufferedItemsThenReportsClosed(std::size_t capacity) {
  Chan<int> ch(capacity);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(ch.TrySend(static_cast<int>(i)));
  ch.Close();
  EXPECT_TRUE(ch.IsClosed());
  for (std::size_t i = 0; i < capacity; ++i) {
    RecvResult<int> r = ch.Recv(Context::Background());
    ASSERT_EQ(r.status, RecvStatus::kItem);
    EXPECT_EQ(*r.item, static_cast<int>(i));
  }
  RecvResult<int> r = ch.Recv(Context::Background());
  EXPECT_EQ(r.status, RecvStatus::kClosed);
  EXPECT_FALSE(r.item.has_value());
  EXPECT_EQ(ch.TryRecv(), std::nullopt);
}

void CloseWakesBlockedReceiver(std::size_t capacity) {
  Chan<int> ch(capacity);
  // The status is checked inside the thread, which is joined when the function ends; a Close that
  // woke nobody would hang the test there.
  std::jthread receiver(
      [&] { EXPECT_EQ(ch.Recv(Context::Background()).status, RecvStatus::kClosed); });
  Pause();
  ch.Close();
}

void RecvOnCancelledContextReportsCancelled(std::size_t capacity) {
  Chan<int> ch(capacity);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread receiver([&] { EXPECT_EQ(ch.Recv(ctx).status, RecvStatus::kCanceled); });
  Pause();
  cancel();
  // Join first, so that the Recv below is the only one and meets a context that has already ended.
  receiver.join();
  // Already cancelled: reports at once.
  EXPECT_EQ(ch.Recv(ctx).status, RecvStatus::kCanceled);
  // The ended context wins over a ready item, which stays for a later receiver.
  if (capacity > 0) {
    ASSERT_TRUE(ch.TrySend(5));
    EXPECT_EQ(ch.Recv(ctx).status, RecvStatus::kCanceled);
    EXPECT_EQ(ch.TryRecv(), 5);
  }
}

void SendOnCancelledContextReturnsFalse(std::size_t capacity) {
  Chan<int> ch(capacity);
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(ch.TrySend(0));
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread sender([&] { EXPECT_FALSE(ch.Send(ctx, 1)); });
  Pause();
  cancel();
  sender.join();
  // The cancelled item must not have slipped into the buffer, and the items already there must
  // remain.
  EXPECT_EQ(ch.Len(), capacity);
  if (capacity > 0) {
    // With room in the channel too.
    ASSERT_TRUE(ch.TryRecv().has_value());
    EXPECT_FALSE(ch.Send(ctx, 2));
    // One item was taken out above, so a length of capacity - 1 shows that the refused 2 was not
    // buffered.
    EXPECT_EQ(ch.Len(), capacity - 1);
  }
}

// std::unique_ptr cannot be copied, so this would not compile if a copy were made on the way from
// Send to Recv.
void MovesOnlyItems(std::size_t capacity) {
  Chan<std::unique_ptr<int>> ch(capacity);
  std::jthread sender(
      [&] { EXPECT_TRUE(ch.Send(Context::Background(), std::make_unique<int>(3))); });
  RecvResult<std::unique_ptr<int>> r = ch.Recv(Context::Background());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(**r.item, 3);
}

// Each number below kItems is sent once, so each counter must end at exactly 1. Producer p sends
// p, p + 8, p + 16 and so on: 12,500 numbers each, with no overlap.
void ManyProducersAndConsumersLoseAndDuplicateNothing(std::size_t capacity) {
  constexpr int kProducers = 8;
  constexpr int kConsumers = 8;
  constexpr int kItems = 100000;
  Chan<int> ch(capacity);
  std::vector<std::atomic<int>> seen(kItems);
  {
    // Declared in the outer block, so the consumers are joined only after Close. They leave their
    // loop when Recv reports the channel closed and empty; without the Close that join would wait
    // forever.
    std::vector<std::jthread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
      consumers.emplace_back([&] {
        for (;;) {
          RecvResult<int> r = ch.Recv(Context::Background());
          if (!r.ok()) return;
          seen[static_cast<std::size_t>(*r.item)].fetch_add(1);
        }
      });
    }
    {
      // The inner block ends by joining the producers, so each Send is done before Close. Closing
      // earlier would make the remaining sends fail.
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int i = p; i < kItems; i += kProducers)
            EXPECT_TRUE(ch.Send(Context::Background(), i));
        });
      }
    }
    ch.Close();
  }
  int lost = 0;
  int duplicated = 0;
  // Read after both groups of threads have been joined, when no counter can change any more.
  for (auto& n : seen) {
    if (n == 0) ++lost;
    if (n > 1) ++duplicated;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
}

class ChanTest : public testing::TestWithParam<ChanCase> {};

TEST_P(ChanTest, Behaves) { GetParam().check(GetParam().capacity); }

// Names must be unique and made of letters and digits, as they become test names. A check that
// runs at two capacities therefore has two differently named rows.
const ChanCase kChanCases[] = {
    {"UnbufferedSendWaitsForReceiver", 0, UnbufferedSendWaitsForReceiver},
    {"UnbufferedTrySendNeedsAWaitingReceiver", 0, TrySendNeedsAWaitingReceiver},
    {"TrySendOnFullUnbufferedReturnsFalse", 0, TrySendOnFullReturnsFalse},
    {"TrySendOnFullBufferedReturnsFalse", 3, TrySendOnFullReturnsFalse},
    {"SendOnClosedUnbufferedReturnsFalse", 0, SendOnClosedReturnsFalse},
    {"SendOnClosedBufferedReturnsFalse", 2, SendOnClosedReturnsFalse},
    {"CloseReleasesBlockedUnbufferedSender", 0, CloseReleasesBlockedSender},
    {"CloseReleasesBlockedBufferedSender", 2, CloseReleasesBlockedSender},
    {"CloseDrainsBufferedItemsThenReportsClosed", 4, CloseDrainsBufferedItemsThenReportsClosed},
    {"CloseOfEmptyUnbufferedReportsClosed", 0, CloseDrainsBufferedItemsThenReportsClosed},
    {"CloseWakesBlockedReceiver", 0, CloseWakesBlockedReceiver},
    {"RecvOnCancelledContextUnbuffered", 0, RecvOnCancelledContextReportsCancelled},
    {"RecvOnCancelledContextBuffered", 2, RecvOnCancelledContextReportsCancelled},
    {"SendOnCancelledContextUnbuffered", 0, SendOnCancelledContextReturnsFalse},
    {"SendOnCancelledContextBuffered", 1, SendOnCancelledContextReturnsFalse},
    {"MovesOnlyItemsUnbuffered", 0, MovesOnlyItems},
    {"MovesOnlyItemsBuffered", 1, MovesOnlyItems},
    {"EightByEightUnbuffered", 0, ManyProducersAndConsumersLoseAndDuplicateNothing},
    {"EightByEightBuffered", 64, ManyProducersAndConsumersLoseAndDuplicateNothing},
};

INSTANTIATE_TEST_SUITE_P(All, ChanTest, testing::ValuesIn(kChanCases),
                         [](const testing::TestParamInfo<ChanCase>& tp) {
                           // Names each test after its row instead of its index, so a failure
                           // shows which check and which kind of channel it was.
                           return std::string(tp.param.name);
                         });

}  // namespace
}  // namespace peldor::base
