// Streamed replies: frames to results, and every way a stream ends.
#include <gtest/gtest.h>

#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/client/client_test_util.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// One framed reply to request id "1"; OutputFrame(2) carries the result {"output":2}.
std::string OutputFrame(int n) {
  return FakeDwixServer::Frame(
      FakeDwixServer::ReplyBody("1", R"({"output":)" + std::to_string(n) + "}"));
}

// One scripted stream body and what the caller must see of it: the integer outputs in order, then
// at most one error.
struct StreamCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<int64_t> outputs;
  // A part of the text of the one error result that ends the stream; none when empty.
  std::string error;
};

class StreamEndingTest : public ::testing::TestWithParam<StreamCase> {};

// Plays the pieces as one streamed reply and drains the results. Data that arrived before a fault
// must still be delivered, and the fault itself must come as the last result.
TEST_P(StreamEndingTest, GivesTheResultsThenEnds) {
  const StreamCase& c = GetParam();
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Stream(c.pieces));
  auto conn = ConnectorTo(server.Url());

  std::vector<core::MethodResult> results = Drain(Call(*conn, true));

  const size_t errors = c.error.empty() ? 0 : 1;
  // An exact count, so a second error or a result after the error fails the test. Two outputs and
  // a non-empty error text make three results.
  ASSERT_EQ(results.size(), c.outputs.size() + errors);
  for (size_t i = 0; i < c.outputs.size(); ++i) {
    // Asserted before the output is read; on failure it prints the error's text.
    ASSERT_EQ(results[i].Error(), nullptr) << Summarize(results[i]).text;
    EXPECT_EQ(IntegerOutput(results[i]), c.outputs[i]);
  }
  if (errors == 0) return;
  ErrorSummary s = Summarize(results.back());
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.internal_server_error");
  EXPECT_EQ(s.messageId, "dwix.protocol.client.response.error");
  EXPECT_NE(s.text.find(c.error), std::string::npos) << s.text;
}

// Only the first case ends with a terminal frame and expects no error. The malformed ones break
// framing at different points: "5\n" lacks the carriage return of its length line, "3\r\nabcXY"
// has its three data bytes but XY where the delimiter belongs, and "-5" is a length below zero. A
// body that merely stops, even an empty one, is also an error. The last two are framed well but
// hold content that the client rejects.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamEndingTest,
    ::testing::Values(
        StreamCase{"TerminalFrame",
                   {OutputFrame(1), OutputFrame(2), FakeDwixServer::TerminalFrame("1")},
                   {1, 2},
                   ""},
        StreamCase{"LengthLineWithoutCarriageReturn",
                   {OutputFrame(1), OutputFrame(2), "5\n"},
                   {1, 2},
                   "missing \\r at the end of chunk's length segment"},
        StreamCase{"BadDelimiterAfterData",
                   {OutputFrame(1), "3\r\nabcXY"},
                   {1},
                   "valid delimiter is not provided at the end of frame data"},
        StreamCase{
            "NegativeLength", {OutputFrame(1), "-5\r\nabc\r\n"}, {1}, "negative frame length"},
        StreamCase{"BodyEndsWithoutTerminalFrame",
                   {OutputFrame(1)},
                   {1},
                   "Error handling server response: "},
        StreamCase{"EmptyBody", {}, {}, "unexpected EOF"},
        StreamCase{"FrameThatIsNotAReply",
                   {OutputFrame(1), FakeDwixServer::Frame(R"({"id":"1","result":{"output":2}})")},
                   {1},
                   "Invalid params"},
        StreamCase{"ResultThatIsNotAnObject",
                   {FakeDwixServer::Frame(FakeDwixServer::ReplyBody("1", "[]"))},
                   {},
                   "Invalid chunk received"}),
    [](const auto& p) { return p.param.name; });

// An error sent inside a well-formed frame is an ordinary item of the stream: it keeps its own
// standard error name, not_found, and is not turned into internal_server_error.
TEST(StreamTest, ErrorFrameIsAnErrorResult) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Stream(
      {OutputFrame(1),
       FakeDwixServer::Frame(FakeDwixServer::ReplyBody(
           "1", R"({"error":{"ERROR":{"com.tuvora.dwix.std.errors.not_found":{"messages":[]}}}})")),
       FakeDwixServer::TerminalFrame("1")}));
  auto conn = ConnectorTo(server.Url());
  // Set up before the call, so that the log line of the terminal frame is caught; it must appear
  // exactly once.
  log::LogCapture captured;
  auto results = Drain(Call(*conn, true));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(IntegerOutput(results[0]), 1);
  EXPECT_EQ(Summarize(results[1]).name, "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(captured.Count(log::LogCapture::kDebug, "Received terminal frame"), 1);
}

TEST(StreamTest, CleanJsonStreamReadsPlainValues) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream(
      {FakeDwixServer::Frame(FakeDwixServer::ReplyBody("1", R"({"output":{"a":[1,"x"]}})")),
       FakeDwixServer::TerminalFrame("1")});
  // The content type alone picks the clean handler; framing and envelope are built as for the
  // other streams.
  reply.contentTypes = {"application/vnd.tuvora.dwix.clean.stream.json"};
  server.SetReply(reply);
  auto conn = ConnectorTo(server.Url());
  auto results = Drain(Call(*conn, true));
  ASSERT_EQ(results.size(), 1u);
  // Plain JSON has no type marks, so the types come from the values: the object becomes a struct,
  // 1 an integer and "x" a string.
  auto output = data::ValueAs<data::StructValue>(results[0].Output());
  ASSERT_NE(output, nullptr);
  auto [list, err] = output->List("a");
  ASSERT_FALSE(err);
  ASSERT_EQ(list->List().size(), 2u);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(list->Get(0))->Value(), 1);
  EXPECT_EQ(data::ValueAs<data::StringValue>(list->Get(1))->Value(), "x");
}

// Cancels between two results and checks both sides: the caller gets no further data, and the
// server sees the client leave.
TEST(StreamTest, CancelledCallerGetsNoMoreDataAndTheConnectionCloses) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream(
      {OutputFrame(1), OutputFrame(2), OutputFrame(3), FakeDwixServer::TerminalFrame("1")});
  reply.stallAfter = 2;
  server.SetReply(reply);
  auto conn = ConnectorTo(server.Url());
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  auto [callCtx, cancel] = base::WithCancel(base::Context::Background());
  // The cancellable context must be attached before Invoke. The test calls the provider directly
  // in order to pass this execution context.
  ctx->WithContext(callCtx);
  MarkStreaming(*ctx);

  core::MethodResult stream = conn->GetApiProvider()->Invoke("svc", "op", Input(), ctx);
  // Received under the background context, so that only the stream itself decides how this wait
  // ends.
  auto first = stream.ResponseStream()->Recv(base::Context::Background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(IntegerOutput(*first.item), 1);
  cancel();

  std::vector<core::MethodResult> rest = Drain(stream);
  int errors = 0;
  for (const auto& r : rest) {
    EXPECT_NE(r.Error(), nullptr) << "a data result after the cancellation";
    errors += r.Error() != nullptr ? 1 : 0;
  }
  // No error or one error is accepted, as the cancellation may end the stream with or without a
  // final error result.
  EXPECT_LE(errors, 1);
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(10)));
}

TEST(StreamTest, DeadlineEndsTheStreamWithAnErrorResult) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream({OutputFrame(1), OutputFrame(2)});
  // Neither frame is a terminal one, and only the first may come through; the second result must
  // be the error from the deadline.
  reply.stallAfter = 1;
  server.SetReply(reply);
  auto conn = ConnectorTo(server.Url());
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  // Long enough for the first frame to arrive on a loaded machine running an instrumented build.
  auto [deadline, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(2));
  // The two seconds already run from the line above, so they cover connecting as well as the wait
  // for frames.
  ctx->WithContext(deadline);
  MarkStreaming(*ctx);

  auto results = Drain(conn->GetApiProvider()->Invoke("svc", "op", Input(), ctx));
  cancel();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(IntegerOutput(results[0]), 1);
  ErrorSummary s = Summarize(results[1]);
  EXPECT_EQ(s.messageId, "dwix.protocol.client.response.error");
  // The context's end or the client's own time-out, whichever noticed first.
  EXPECT_TRUE(s.text.find("deadline") != std::string::npos ||
              s.text.find("timed out") != std::string::npos)
      << s.text;
}

TEST(StreamTest, ProtocolGoingAwayEndsAnUnreadStream) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream({OutputFrame(1), OutputFrame(2)});
  server.SetReply(reply);
  // Declared outside the block, so that the stream outlives the connector that made it.
  core::MethodResult stream;
  {
    // The connector goes at the end of this block while nobody has read a result, so its shutdown
    // must not wait for a reader.
    auto conn = ConnectorTo(server.Url());
    stream = Call(*conn, true);
  }
  // The protocol's task has ended: the stream is closed, whatever it had handed over.
  Drain(stream);
  // Checks closure only: how many results were handed over before the connector went depends on
  // timing.
  EXPECT_TRUE(stream.ResponseStream()->IsClosed());
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
