/*
 * Checks the relay order, the closing order and the end by cancellation. The tests put SinkFunc
 * lambdas between the tee and its consumers, so that they can keep hold of the queues the tee
 * writes to and look at their state afterwards.
 */
#include "torvane/dal25/progress/tee.h"

#include <gtest/gtest.h>

#include "testing/collecting_sink.h"
#include "torvane/dal25/progress/reader_report.h"

namespace peldor::torvane::dal25::progress {
namespace {

ReportPtr At(std::int64_t pos) {
  return std::make_shared<ReaderReport>(pos, 100, std::make_shared<std::atomic<std::uint64_t>>(0),
                                        base::Time{}, base::Error{});
}

std::vector<std::int64_t> Positions(const std::vector<ReportPtr>& reports) {
  std::vector<std::int64_t> out;
  for (const ReportPtr& r : reports)
    out.push_back(dynamic_cast<const ReaderReport&>(*r).Position());
  return out;
}

TEST(Tee, BothSinksGetEveryReportInOrderAndTheSecondClosesFirst) {
  auto first = std::make_shared<testing::CollectingSink>();
  auto second = std::make_shared<testing::CollectingSink>();
  ReportQueue second_queue;
  auto spy = std::make_shared<SinkFunc>([&] {
    second_queue = second->Sink();
    return second_queue;
  });
  bool second_closed_before_first = false;
  ReportQueue first_queue;
  std::jthread watcher;
  auto first_spy = std::make_shared<SinkFunc>([&] {
    // Local to this lambda, so the thread below captures it by copy; what it captures by reference
    // belongs to the test body and outlives the thread.
    ReportQueue relay;
    first_queue = first->Sink();
    // Relays to `first` and notes, at the close, whether the second queue was closed already.
    watcher = std::jthread([&, relay] {
      for (;;) {
        auto got = relay.Recv(base::Context::Background());
        if (!got.ok()) break;
        first_queue.Send(base::Context::Background(), *got.item);
      }
      // Must be read before first_queue is closed: `relay` has just been closed by the tee, so
      // this is the state at that moment.
      second_closed_before_first = second_queue.IsClosed();
      first_queue.Close();
    });
    return relay;
  });

  auto tee = Tee(first_spy, spy);
  ReportQueue in = tee->Sink();
  for (std::int64_t pos : {10, 20, 30}) ASSERT_TRUE(in.Send(base::Context::Background(), At(pos)));
  in.Close();

  EXPECT_EQ(Positions(first->WaitClosed()), (std::vector<std::int64_t>{10, 20, 30}));
  EXPECT_EQ(Positions(second->WaitClosed()), (std::vector<std::int64_t>{10, 20, 30}));
  // The join puts the watcher's write to the flag before the read below.
  watcher.join();
  EXPECT_TRUE(second_closed_before_first);
}

TEST(Tee, EndsWhenItsContextEndsAndClosesBothQueues) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  ReportQueue never_taken;
  // Nobody receives from this queue, so the relay stays in its first send until the context is
  // cancelled.
  auto stuck = std::make_shared<SinkFunc>([&] { return never_taken; });
  auto second = std::make_shared<testing::CollectingSink>();
  auto tee = Tee(stuck, second, ctx);
  ReportQueue in = tee->Sink();
  ASSERT_TRUE(in.Send(base::Context::Background(), At(1)));  // taken by the tee, never by `stuck`
  cancel();
  second->WaitClosed();  // returns once the tee closed it
  // The second queue closes before the first, so WaitClosed alone does not show that `never_taken`
  // is closed; the join does.
  tee.reset();           // joins
  EXPECT_TRUE(never_taken.IsClosed());
}

}  // namespace
}  // namespace peldor::torvane::dal25::progress
