// The stream client against the fake dwix server: attaching, the converting task and its end.
#include "statsprovider/client_bindings/stats/provider/stream_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dwixlib/client/client_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "statsprovider/client_bindings/stats/provider/provider_test_util.h"
#include "statsprovider/client_bindings/stats/provider/queries_client.h"

namespace peldor::statsprovider::client_bindings::stats::provider {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using dwixlib::client::Drain;
using dwixlib::client::Drained;
using dwixlib::client::ErrorReply;
using dwixlib::client::OutputReply;
using dwixlib::client::ResultStream;
using dwixruntime::protocol::client::ConnectorTo;
using testing::dwix::FakeDwixServer;

// One stream item holding a result of query q-1. The tests give each frame of a stream its own
// value and read it back with FirstValue to check order and loss.
std::string ResultFrame(double value) {
  return FakeDwixServer::Frame(OutputReply(ResultOf("q-1", value)));
}

// A result without its "query".
const std::string kMalformedFrame = FakeDwixServer::Frame(FakeDwixServer::ReplyBody(
    "1", R"({"output":{"STRUCTURE":{"com.tuvora.stats.provider.result":)"
         R"({"timestamp":"2024-05-01T12:00:00.000Z","snapshots":[],"messages":[]}}}})"));

// An error sent as an item within a stream, not as the reply to the call. The message id lets the
// test see that the error's content arrives and not only its type.
std::string NotFoundFrame() {
  errors::NotFound notFound;
  notFound.Messages = std::vector{Message("stream.gone")};
  return FakeDwixServer::Frame(ErrorReply(notFound));
}

// Sets the one member of the spec that is not optional; FromTimestamp stays unset.
StreamAttachSpec AttachSpec() {
  StreamAttachSpec spec;
  spec.ClientId = "peldor-test";
  return spec;
}

// An unset value reads as -1, which no frame here sends, so it cannot pass for a real one. An
// empty snapshot or value list makes at() throw and fails the test.
double FirstValue(const Result& r) { return r.Snapshots.at(0).Values.at(0).Value_.value_or(-1); }

// The malformed frame stands between two good ones: if it ended the stream, result 2 would be
// missing, and if it were skipped silently, the error queue would be empty.
TEST(StreamClientTest, AttachDeliversResultsInOrderAndTheErrorsOfAnItemThatDoesNotConvert) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Stream(
      {ResultFrame(1), kMalformedFrame, ResultFrame(2), FakeDwixServer::TerminalFrame("1")}));
  auto client = NewStreamClient(ConnectorTo(server.Url()));

  ResultStream<Result> stream = client->Attach("q-1", AttachSpec());
  // Results() is an optional and is dereferenced on the next line, so the test has to stop here if
  // it is empty.
  ASSERT_TRUE(stream.Results().has_value());
  // With capacity 0 a send waits for its reader. A consumer that read one queue alone could block
  // the task on the other, hence Drain, which empties both.
  EXPECT_EQ(stream.Results()->Cap(), 0u);
  EXPECT_EQ(stream.Errors().Cap(), 0u);
  Drained<Result> drained = Drain(stream);

  ASSERT_EQ(drained.results.size(), 2u);
  EXPECT_EQ(FirstValue(drained.results[0]), 1);
  EXPECT_EQ(FirstValue(drained.results[1]), 2);
  EXPECT_EQ(drained.results[0].Query, "q-1");
  // Only the first error is pinned down; the test leaves open whether one bad item yields further
  // ones.
  ASSERT_FALSE(drained.errors.empty());
  EXPECT_EQ(drained.errors[0].Text(),
            "Field 'query' missing from structure 'com.tuvora.stats.provider.result'");
  EXPECT_TRUE(stream.Results()->IsClosed());
  EXPECT_TRUE(stream.Errors().IsClosed());

  auto requests = server.Requests();
  // The whole stream comes over one request, however many items it carries.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.Get("dwix-operation"), "attach");
  EXPECT_NE(requests[0].body.find(R"("serviceId":"com.tuvora.stats.provider.stream")"),
            std::string::npos);
  EXPECT_NE(requests[0].body.find(R"("query":"q-1")"), std::string::npos) << requests[0].body;
  EXPECT_NE(requests[0].body.find(R"("client_id":"peldor-test")"), std::string::npos)
      << requests[0].body;
  // Accept may have several values, so the streaming type is searched for among them. It is what
  // tells the server that the client can take a stream.
  auto accepted = requests[0].header.Values("Accept");
  EXPECT_NE(std::find(accepted.begin(), accepted.end(), "application/vnd.tuvora.dwix.stream.json"),
            accepted.end());
}

// Result 3 is sent after the error, so its arrival shows that an error item does not end the
// stream.
TEST(StreamClientTest, ErrorFrameIsTheStandardErrorAndTheStreamGoesOn) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Stream(
      {NotFoundFrame(), ResultFrame(3), FakeDwixServer::TerminalFrame("1")}));
  auto client = NewStreamClient(ConnectorTo(server.Url()));

  Drained<Result> drained = Drain(client->Attach("q-1", AttachSpec()));
  ASSERT_EQ(drained.errors.size(), 1u);
  const auto* notFound = errors::AsStdError<errors::NotFound>(drained.errors[0]);
  ASSERT_NE(notFound, nullptr) << drained.errors[0].Text();
  EXPECT_EQ((*notFound->Messages)[0].Id, "stream.gone");
  ASSERT_EQ(drained.results.size(), 1u);
  EXPECT_EQ(FirstValue(drained.results[0]), 3);
}

// The server answers with ordinary JSON and no terminal frame. The single reply must still come
// through the queues, here as one error, and both must then close, or Drain would not return.
TEST(StreamClientTest, PlainReplyIsAStreamOfOne) {
  FakeDwixServer server;
  errors::AlreadyInDesiredState attached;
  attached.Messages = std::vector{Message("stream.attached")};
  server.SetReply(FakeDwixServer::Json(ErrorReply(attached)));
  auto client = NewStreamClient(ConnectorTo(server.Url()));

  Drained<Result> drained = Drain(client->Attach("q-1", AttachSpec()));
  EXPECT_TRUE(drained.results.empty());
  ASSERT_EQ(drained.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::AlreadyInDesiredState>(drained.errors[0]), nullptr);
}

TEST(StreamClientTest, CancellingClosesBothQueuesAndTheConnection) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply =
      FakeDwixServer::Stream({ResultFrame(1), ResultFrame(2), FakeDwixServer::TerminalFrame("1")});
  // The server holds back after the first frame, so the call is still open when it is cancelled
  // and the queues cannot close just because the stream ran out.
  reply.stallAfter = 1;
  server.SetReply(reply);
  auto client = NewStreamClient(ConnectorTo(server.Url()));

  ResultStream<Result> stream = client->Attach("q-1", AttachSpec());
  auto first = stream.Results()->Recv(base::Context::Background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(FirstValue(*first.item), 1);
  stream.Cancel();

  // Drain returning shows that both queues were closed. Cancelling is not itself reported: the
  // error queue stays empty.
  Drained<Result> rest = Drain(stream);
  EXPECT_TRUE(rest.results.empty());
  EXPECT_TRUE(rest.errors.empty());
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(30)));
}

TEST(StreamClientTest, ConsumerThatStopsReadingAfterCancellingDoesNotKeepTheTask) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream(
      {ResultFrame(1), ResultFrame(2), kMalformedFrame, FakeDwixServer::TerminalFrame("1")});
  // Three frames go out and the terminal one is held back, so the task still has a result and a
  // conversion error to hand over when the reader stops.
  reply.stallAfter = 3;
  server.SetReply(reply);
  auto client = NewStreamClient(ConnectorTo(server.Url()));

  // These handles outlive the stream, so the queues can still be asked whether they are closed
  // once it is gone.
  base::Chan<Result> results;
  base::Chan<base::Error> errorQueue;
  {
    ResultStream<Result> stream = client->Attach("q-1", AttachSpec());
    results = *stream.Results();
    errorQueue = stream.Errors();
    // Reading one result shows that the task is running; nobody takes the second, so the task may
    // be waiting in its send when the cancel comes.
    ASSERT_TRUE(results.Recv(base::Context::Background()).ok());
    stream.Cancel();
    // The last handle goes here without reading further: it joins the task.
  }
  // No waiting is needed: the task was joined at the end of the block and had closed both queues
  // by then.
  EXPECT_TRUE(results.IsClosed());
  EXPECT_TRUE(errorQueue.IsClosed());
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(30)));
}

// Neither reads nor cancels, so destroying the last handle has to do the cancelling. The reply has
// no terminal frame and the server stalls, so the call would not end by itself.
TEST(StreamClientTest, DroppingAnUnreadStreamCancelsItsCall) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream({ResultFrame(1), ResultFrame(2)});
  reply.stallAfter = 2;
  server.SetReply(reply);
  auto client = NewStreamClient(ConnectorTo(server.Url()));
  { ResultStream<Result> stream = client->Attach("q-1", AttachSpec()); }
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(30)));
}

TEST(StreamClientTest, ManyThreadsShareOneClientOfEachService) {
  // Two servers, since each is set up with one reply: plain JSON for execute and a stream for
  // attach.
  FakeDwixServer unary;
  unary.SetReply(FakeDwixServer::Json(OutputReply(ResultOf("q-1", 5))));
  FakeDwixServer streamed;
  streamed.SetReply(
      FakeDwixServer::Stream({ResultFrame(1), ResultFrame(2), FakeDwixServer::TerminalFrame("1")}));
  auto queries = NewQueriesClient(ConnectorTo(unary.Url()));
  auto streams = NewStreamClient(ConnectorTo(streamed.Url()));

  constexpr int kThreads = 16;
  constexpr int kRounds = 4;
  // The threads only count successes; the comparison is left to the main thread after the join. A
  // failed call adds nothing and makes a total fall short.
  std::atomic<int> executed = 0;
  std::atomic<int> streamedResults = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto [result, err] = queries->Execute("q-1");
        if (!err && FirstValue(result) == 5) ++executed;
        Drained<Result> drained = Drain(streams->Attach("q-1", AttachSpec()));
        if (drained.errors.empty()) streamedResults += static_cast<int>(drained.results.size());
      }
    });
  }
  // The threads hold references to the clients and counters of this function, so they must end
  // before the totals are read and before those locals go.
  for (std::thread& t : threads) t.join();
  // 16 threads of 4 rounds make 64 executions; 64 streams of two results each make 128 results.
  EXPECT_EQ(executed.load(), kThreads * kRounds);
  EXPECT_EQ(streamedResults.load(), kThreads * kRounds * 2);
}

}  // namespace
}  // namespace peldor::statsprovider::client_bindings::stats::provider
