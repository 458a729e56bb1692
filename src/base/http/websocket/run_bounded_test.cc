// The bound a caller's context puts on one operation of a connection.
#include <gtest/gtest.h>

#include <atomic>

#include "base/asio/asio.h"
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {
namespace {

// The operation ends its own context as its last step, so the abort can only arrive after it:
// it must leave the connection alone, or it would close it under the next operation.
TEST(RunBoundedTest, AnAbortArrivingAfterTheOperationEndedDoesNothing) {
  IoThread io;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> aborts = 0;
  const int got = RunBounded<int>(
      io, ctx,
      [](CancelFunc end) -> asio::awaitable<int> {
        end();
        co_return 7;
      }(cancel),
      [&] { ++aborts; });
  PostAndWait(io.io, [] {});  // the late abort has run by now
  EXPECT_EQ(got, 7);
  EXPECT_EQ(aborts, 0);
}

TEST(RunBoundedTest, TheContextEndingDuringTheOperationAbortsIt) {
  IoThread io;
  auto [ctx, cancel] = WithCancel(Context::Background());
  asio::steady_timer forever(io.io, asio::steady_timer::time_point::max());
  std::atomic<int> aborts = 0;
  const int got = RunBounded<int>(
      io, ctx,
      [](CancelFunc end, asio::steady_timer& wait) -> asio::awaitable<int> {
        end();
        auto [ec] = co_await wait.async_wait(kTuple);
        co_return ec == asio::error::operation_aborted ? -1 : 0;
      }(cancel, forever),
      [&] {
        ++aborts;
        forever.cancel();
      });
  EXPECT_EQ(got, -1);
  EXPECT_EQ(aborts, 1);
}

}  // namespace
}  // namespace peldor::base::http::wsdial
