/*
 * Plays scripted result streams through the handler and checks the frames that come out. Most
 * tests go over a real loopback connection, with a fake provider that hands out the results given
 * to SetStream, either freely or one per Release in stepwise mode. One test calls ServeHTTP
 * directly with a writer that fails on purpose. Tests that cut a stream short wait for the
 * producers to stop before they count what was delivered, because producers run beside the
 * handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/handler_test_util.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

using core::MethodResult;
using log::LogCapture;

constexpr std::string_view kStreamType = "application/vnd.tuvora.dwix.stream.json";
constexpr std::string_view kFailure = "Sending stream response failed with: ";

MethodResult Output(int64_t i) { return MethodResult(data::NewIntegerValue(i), nullptr); }
MethodResult Failure() {
  return MethodResult(nullptr, data::NewErrorValue("com.tuvora.dwix.std.errors.not_found"));
}

// Replies are compared as exact text, so the member order matters here: id, jsonrpc, result. The
// id is the one that Invoke sends.
std::string Frame(std::string_view result) {
  return R"({"id":1,"jsonrpc":"2.0","result":)" + std::string(result) + "}";
}
const std::string kOutput1 = Frame(R"({"output":1})");
const std::string kError =
    Frame(R"({"error":{"ERROR":{"com.tuvora.dwix.std.errors.not_found":{}}}})");
const std::string kTerminal = Frame("{}");

// Waits until the producers have stopped; they stop once their calls' contexts end.
void AwaitProducers(const testing::dwix::FakeProvider& provider) {
  while (!provider.ProducersDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

size_t CountFailures(const LogCapture& captured) {
  size_t n = 0;
  for (const std::string& text : captured.Texts(LogCapture::kError)) {
    // Matches by prefix, so a failure is counted whatever its reason, and an unexpected second one
    // shows up.
    n += text.starts_with(kFailure) ? 1 : 0;
  }
  return n;
}

TEST(StreamTest, FramesEndWithTheTerminalFrame) {
  LoopbackHandler h;
  // A stream without results still gets its terminal frame.
  h.provider->SetStream({});
  auto empty = h.Post(Invoke("stream"));
  EXPECT_EQ(empty.header.Get("Content-Type"), kStreamType);
  EXPECT_EQ(FrameBodies(empty.body), std::vector<std::string>{kTerminal});

  // The error in the middle ends the stream: two of the three results are delivered, and the reply
  // has three frames, the last being the terminal one.
  h.provider->SetStream({Output(1), Failure(), Output(3)});
  auto stopped = h.Post(Invoke("stream"));
  EXPECT_EQ(FrameBodies(stopped.body), (std::vector<std::string>{kOutput1, kError, kTerminal}));
  EXPECT_FALSE(stopped.header.Has("dwix-error")) << "the header left with the first frame";
  AwaitProducers(*h.provider);
  EXPECT_EQ(h.provider->Delivered(), 2) << "the result after the error is never read";

  // With the error as first result no header has been sent yet, so dwix-error reaches the client,
  // unlike in the case above.
  h.provider->SetStream({Failure(), Output(2)});
  auto failedFirst = h.Post(Invoke("stream"));
  EXPECT_EQ(failedFirst.header.Get("dwix-error"), "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(FrameBodies(failedFirst.body), (std::vector<std::string>{kError, kTerminal}));
  AwaitProducers(*h.provider);
}

TEST(StreamTest, EachFrameReachesTheClientBeforeTheNextIsProduced) {
  LoopbackHandler h;
  h.provider->SetStream({Output(1), Output(2), Output(3)});
  h.provider->SetStepwise(true);
  base::http::ClientRequest request{"POST", h.url, {}, Invoke("stream")};
  auto [response, err] = h.client->Stream(base::Context::Background(), request);
  ASSERT_FALSE(err) << err.Text();
  std::string received;
  size_t frames = 0;
  while (true) {
    auto piece = response.body.Recv(base::Context::Background());
    if (!piece.ok()) break;
    received += *piece.item;
    // A piece need not match a frame: it may hold part of one or several at once. Counting the
    // complete frames in everything received so far gives one release per frame. If the server
    // held frames back, no release would come and the stream would stall.
    const size_t complete = FrameBodies(received).size();
    // The producer makes the next result only once this side holds the last one.
    for (; frames < complete; ++frames) h.provider->Release();
  }
  // Three results and the terminal frame.
  EXPECT_EQ(FrameBodies(received).size(), 4u);
  // The value on this channel is the error the body ended with; false means that it ended
  // normally.
  EXPECT_FALSE(response.end.Recv(base::Context::Background()).item->operator bool());
}

TEST(StreamTest, ManyStreamsAtOnce) {
  LoopbackHandler h;
  h.provider->SetStream({Output(1), Output(2), Output(3)});
  std::atomic<int> complete{0};
  std::vector<std::jthread> callers;
  for (int i = 0; i < 32; ++i) {
    callers.emplace_back([&] {
      base::http::ClientRequest request{"POST", h.url, {}, Invoke("stream")};
      auto [response, err] = h.client->Do(base::Context::Background(), request);
      // Three results plus the terminal frame make a complete reply; a failed or shortened one is
      // not counted.
      if (!err && FrameBodies(response.body).size() == 4) ++complete;
    });
  }
  // Destroying the threads joins them, so the count is final when it is read below.
  callers.clear();
  EXPECT_EQ(complete.load(), 32);
}

// A writer whose Flush fails from the second frame on.
class FailingWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& header() override { return header_; }
  void WriteHeader(int) override {}
  void WriteHeader(int, std::string_view) override {}
  base::Error Write(std::string_view data) override {
    written += data;
    return {};
  }
  base::Error Flush() override {
    // The first flush succeeds and each later one fails. Write always succeeds, so the text
    // collected in written also contains the frame whose flush failed.
    return ++flushes >= 2 ? base::Error::New("connection reset by peer") : base::Error();
  }
  void Abort() override {}
  std::string written;
  int flushes = 0;

 private:
  base::http::Header header_;
};

// Frame 1 is flushed, the flush of frame 2 fails, and the third result is left unread. That gives
// one log line, no terminal frame and two results delivered.
TEST(StreamTest, AFailedFrameEndsTheReplyAndCancelsTheCall) {
  auto provider = std::make_shared<testing::dwix::FakeProvider>();
  provider->SetStream({Output(1), Output(2), Output(3)});
  auto handler = NewJsonRpcHandler(provider);
  LogCapture captured;
  base::http::Request request;
  request.method = "POST";
  request.body = Invoke("stream");
  FailingWriter w;
  auto [requestCtx, cancel] = base::WithCancel(base::Context::Background());
  handler->ServeHTTP(requestCtx, request, w);

  EXPECT_EQ(captured.Count(LogCapture::kError, std::string(kFailure) + "connection reset by peer"),
            1);
  EXPECT_EQ(CountFailures(captured), 1u);
  EXPECT_EQ(w.written.find(kTerminal), std::string::npos) << "no terminal frame";
  auto calls = provider->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The writer's error must be found in the context the provider was given, which shows that
  // sendStream reported it to the call.
  auto errorCtx = opentracing::ErrorContextFromContext(calls[0].ctx->Context());
  ASSERT_NE(errorCtx, nullptr);
  EXPECT_EQ(errorCtx->Err().Text(), "connection reset by peer");
  AwaitProducers(*provider);
  EXPECT_EQ(provider->Delivered(), 2);
  // Called only at the end, so the producer awaited above was stopped by the failed frame and not
  // by this cancellation.
  cancel();
}

TEST(StreamTest, AClientThatGoesAwayStopsTheProducer) {
  LoopbackHandler h;
  std::vector<MethodResult> many;
  for (int i = 0; i < 50; ++i) many.push_back(Output(i));
  h.provider->SetStream(many);
  // Release is not called in this test, so the producer cannot run through all 50 results by
  // itself; it has to be stopped by the end of the call.
  h.provider->SetStepwise(true);
  LogCapture captured;
  {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    base::http::ClientRequest request{"POST", h.url, {}, Invoke("stream")};
    auto [response, err] = h.client->Stream(ctx, request);
    ASSERT_FALSE(err) << err.Text();
    auto first = response.body.Recv(base::Context::Background());
    ASSERT_TRUE(first.ok());
    cancel();  // closes the connection in the middle of the stream
  }
  AwaitProducers(*h.provider);
  EXPECT_LT(h.provider->Delivered(), 50);
  EXPECT_FALSE(h.server->Shutdown(std::chrono::seconds(30)))
      << "the handler returned and its connection closed";
  // Depends on timing: the handler may notice the canceled context while waiting, which logs
  // nothing, or fail to write a frame, which logs once.
  EXPECT_LE(CountFailures(captured), 1u);
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server
