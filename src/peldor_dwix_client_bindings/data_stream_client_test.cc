// The data-stream client against the fake dwix server answering with framed streams: the order
// of results and errors across the two queues, their closing, cancellation and concurrent streams.
#include "peldor_dwix_client_bindings/data_stream_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/sync/select.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "peldor_dwix_client_bindings/client_bindings_test_util.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
namespace errors = dwixlib::dwix::std_::errors;
using dwixlib::client::ErrorReply;
using dwixlib::client::OutputReply;
using dwixlib::client::ResultStream;
using dwixruntime::protocol::client::ConnectorTo;
using testing::dwix::FakeDwixServer;

using Stream = ResultStream<DataStreamResult>;

// Sets only the type and id of the provider and leaves the appliance unset, so a test can also
// check that an absent optional field arrives as absent.
DataStreamResult ResultOf(std::string provider, int64_t value) {
  DataStreamResult r;
  r.Provider.Provider.Type_ = "HOST";
  r.Provider.Provider.IdValue = std::move(provider);
  r.Data = dwixruntime::data::NewIntegerValue(value);
  return r;
}

// Encodes the result with the client's own binding and wraps it as one stream frame. The value
// defaults to 1 for tests that look only at provider names.
std::string ResultFrame(std::string provider, int64_t value = 1) {
  return FakeDwixServer::Frame(OutputReply(ResultOf(std::move(provider), value)));
}

// Ends a stream properly. The "1" is the same request id that the hand-written reply bodies in
// these tests carry.
std::string TerminalFrame() { return FakeDwixServer::TerminalFrame("1"); }

// A result without its "provider".
const std::string kMalformedFrame = FakeDwixServer::Frame(FakeDwixServer::ReplyBody(
    "1", R"({"output":{"STRUCTURE":{"com.tuvora.peldor.data_stream.result":{"data":7}}}})"));

// A standard error record as a serving instance sends it, with its list of messages.
template <class Record>
Record Empty() {
  // The list is set to an empty vector rather than left unset, so the record goes out with a list
  // of messages that happens to have no entries.
  Record r;
  r.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{};
  return r;
}

std::string NotFoundFrame() { return FakeDwixServer::Frame(ErrorReply(Empty<errors::NotFound>())); }

// Both fields are set, so the request test can find each of them in the body that was sent.
DataStreamCreateSpec Spec() {
  DataStreamCreateSpec spec;
  spec.ClientId = "peer-collector";
  spec.Buffer = 1000;
  return spec;
}

// What the consumer saw, in the order it saw it across both queues.
struct Seen {
  // Results and errors share this one list because the two queues alone could not show how their
  // items were interleaved.
  std::vector<std::string> events;  // "result <provider>" or "error <text>"
  std::vector<DataStreamResult> results;
  std::vector<base::Error> errors;
  // When the error queue reported closed, the result queue was closed already.
  bool resultsClosedFirst = false;
};

// Reads both queues in one wait until both are closed, with a generous deadline so that a
// stream that never ends fails the test instead of hanging it.
Seen Read(const Stream& stream) {
  // Works as the single consumer the stream expects. A closed queue is left out of the next wait,
  // since it would be ready at once every time and the loop would spin until the other one closed.
  Seen seen;
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
  // Null when the spec did not convert and there is no result queue; the loop then waits on errors
  // alone. The pointer reaches into the stream, which the caller keeps alive for the whole read,
  // also when it passes a temporary.
  const base::Chan<DataStreamResult>* results = stream.Results() ? &*stream.Results() : nullptr;
  bool resultsOpen = results != nullptr;
  bool errorsOpen = true;
  while (resultsOpen || errorsOpen) {
    base::Select select;
    std::optional<DataStreamResult> result;
    std::optional<base::Error> error;
    // The index of the case within this wait, or -2 for a queue that is not part of it, so that
    // the comparisons below cannot match a closed queue.
    const int resultCase = resultsOpen ? select.Recv(*results, &result) : -2;
    const int errorCase = errorsOpen ? select.Recv(stream.Errors(), &error) : -2;
    base::SelectResult r = select.Wait(ctx);
    // The deadline passed before both queues closed. The failure is recorded and what was seen so
    // far is still returned, so the caller's checks can show how far the stream got.
    if (r.Ended()) {
      ADD_FAILURE() << "the stream did not end";
      break;
    }
    if (r.index == resultCase) {
      // Not ok means closed, and no item was stored, so result must not be read on this path.
      if (!r.ok) {
        resultsOpen = false;
        continue;
      }
      seen.events.push_back("result " + result->Provider.Provider.IdValue);
      seen.results.push_back(std::move(*result));
    } else if (r.index == errorCase) {
      if (!r.ok) {
        errorsOpen = false;
        // Looked at in the moment the error queue reports closed: were the queues closed the other
        // way round, the result queue could still be open here. A stream without a result queue
        // counts as closed in order.
        seen.resultsClosedFirst = results == nullptr || results->IsClosed();
        continue;
      }
      seen.events.push_back("error " + error->Text());
      seen.errors.push_back(std::move(*error));
    }
  }
  cancel();
  return seen;
}

int64_t IntegerOf(const DataStreamResult& r) {
  auto value = dwixruntime::data::ValueAs<dwixruntime::data::IntegerValue>(r.Data);
  // A payload of another kind gives -1, which none of the expected values equals, so the test
  // fails on the comparison instead of dereferencing null.
  return value != nullptr ? value->Value() : -1;
}

TEST(DataStreamClientTest, ResultsArriveInOrderThenTheResultQueueClosesThenTheErrorQueue) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Stream({ResultFrame("host-1", 10), ResultFrame("host-2", 20),
                                          ResultFrame("host-3", 30), TerminalFrame()}));
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  Stream stream = client->Create(Spec());
  ASSERT_TRUE(stream.Results().has_value());
  // With capacity 0 an item changes hands only when the consumer takes it, and the order seen
  // across both queues relies on that.
  EXPECT_EQ(stream.Results()->Cap(), 0u);
  EXPECT_EQ(stream.Errors().Cap(), 0u);
  Seen seen = Read(stream);

  EXPECT_EQ(seen.events,
            (std::vector<std::string>{"result host-1", "result host-2", "result host-3"}));
  ASSERT_EQ(seen.results.size(), 3u);
  EXPECT_EQ(IntegerOf(seen.results[0]), 10);
  EXPECT_EQ(IntegerOf(seen.results[2]), 30);
  EXPECT_EQ(seen.results[1].Provider.Provider.Type_, std::optional<std::string>("HOST"));
  // Left unset by ResultOf and therefore absent from the frame, so it has to be read back as
  // nullopt and not as an empty identifier.
  EXPECT_EQ(seen.results[1].Provider.Appliance, std::nullopt);
  EXPECT_TRUE(seen.resultsClosedFirst);

  auto requests = server.Requests();
  // Three results came from one request: the stream is a single call, not one call for each
  // result.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.Get("dwix-operation"), "create");
  const std::string& body = requests[0].body;
  EXPECT_NE(body.find(R"("serviceId":"com.tuvora.peldor.data_stream")"), std::string::npos) << body;
  // The body is searched in pieces, so the test fixes the nesting and the names but not the order
  // of the fields inside the spec.
  EXPECT_NE(body.find(R"({"operation-input":{"spec":{"STRUCTURE":{)"
                      R"("com.tuvora.peldor.data_stream.create_spec":)"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"("client_id":"peer-collector")"), std::string::npos) << body;
  // An optional field that is set travels inside an "OPTIONAL" wrapper, so 1000 becomes
  // {"OPTIONAL":1000}, while the required client_id is written bare.
  EXPECT_NE(body.find(R"("buffer":{"OPTIONAL":1000})"), std::string::npos) << body;
  auto accepted = requests[0].header.Values("Accept");
  // The client has to announce that it accepts the framed stream format, among whatever else it
  // accepts.
  EXPECT_NE(std::find(accepted.begin(), accepted.end(), "application/vnd.tuvora.dwix.stream.json"),
            accepted.end());
}

TEST(DataStreamClientTest, ErrorsTakeTheirPlaceBetweenResultsAndTheStreamGoesOn) {
  FakeDwixServer server;
  // Two kinds of error are mixed in: a frame that carries an error record and a result frame that
  // does not convert. Results follow both, which shows that neither ends the stream.
  server.SetReply(
      FakeDwixServer::Stream({ResultFrame("host-1"), NotFoundFrame(), ResultFrame("host-2"),
                              kMalformedFrame, ResultFrame("host-3"), TerminalFrame()}));
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  Seen seen = Read(client->Create(Spec()));
  const std::string missing =
      "error Field 'provider' missing from structure 'com.tuvora.peldor.data_stream.result'";
  // The five entries stand in frame order. This holds across two queues because the next item is
  // not offered before the last one was taken.
  EXPECT_EQ(seen.events,
            (std::vector<std::string>{"result host-1", "error com.tuvora.dwix.std.errors.not_found",
                                      "result host-2", missing, "result host-3"}));
  ASSERT_EQ(seen.errors.size(), 2u);
  // Only the first error is a standard record that can be read back as its type; the second is the
  // plain text of a failed conversion, checked through the events above.
  EXPECT_NE(errors::AsStdError<errors::NotFound>(seen.errors[0]), nullptr);
  EXPECT_TRUE(seen.resultsClosedFirst);
}

TEST(DataStreamClientTest, ACallThatFailsBeforeTheStreamGivesOneErrorThenBothQueuesClose) {
  // Nothing listens at the other end, so the call fails before any frame. The result queue still
  // exists in this case and is closed without an item.
  auto refused = NewDataStreamClient(RefusingConnector());
  Seen seen = Read(refused->Create(Spec()));
  EXPECT_TRUE(seen.results.empty());
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::ServiceUnavailable>(seen.errors[0]), nullptr)
      << seen.errors[0].Text();
  EXPECT_TRUE(seen.resultsClosedFirst);

  FakeDwixServer server;
  // A plain JSON reply in place of a stream: the instance answered, but with an error for the
  // whole call.
  server.SetReply(FakeDwixServer::Json(ErrorReply(Empty<errors::Unauthenticated>())));
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));
  seen = Read(client->Create(Spec()));
  EXPECT_TRUE(seen.results.empty());
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::Unauthenticated>(seen.errors[0]), nullptr)
      << seen.errors[0].Text();

  // The error id in this frame has no binding known to the client. Instead of being dropped, it
  // comes out as one error with the text of the failed lookup, and the stream then ends normally.
  server.SetReply(FakeDwixServer::Stream(
      {FakeDwixServer::Frame(FakeDwixServer::ReplyBody(
           "1", R"({"error":{"ERROR":{"com.example.boom":{"messages":[]}}}})")),
       TerminalFrame()}));
  seen = Read(client->Create(Spec()));
  EXPECT_EQ(seen.events, std::vector<std::string>{"error Binding type cannot be nil"});
}

// A binding the spec does not convert with: it names a native field the record lacks.
bindings::BindingTypePtr BrokenSpecBindingType() {
  using namespace bindings::make;
  // The first field is a proper one; only "Lost" has no member in the record, so the conversion
  // fails on that field alone.
  return bindings::NewRecordType<DataStreamCreateSpec>(
      "com.tuvora.peldor.data_stream.create_spec",
      {{"client_id", "ClientId", String()}, {"lost", "Lost", String()}});
}

std::shared_ptr<const bindings::StructType> BrokenSpecInput() {
  const bindings::FieldBinding fields[] = {
      {"spec", "Spec", bindings::make::Ref(BrokenSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

TEST(DataStreamClientTest, ASpecThatCannotBeBuiltSendsNothingAndGivesOneClosedError) {
  FakeDwixServer server;
  // Takes the packing factory because a regular spec converts, and this path could not be reached
  // through NewDataStreamClient.
  auto client = NewDataStreamClientPacking(ConnectorTo(server.Url()), BrokenSpecInput);
  Stream stream = client->Create(Spec());
  // With no result queue there is nothing for a consumer to wait on but the error queue, which is
  // closed already while its one error can still be read.
  EXPECT_FALSE(stream.Results().has_value());
  EXPECT_TRUE(stream.Errors().IsClosed());
  Seen seen = Read(stream);
  ASSERT_EQ(seen.errors.size(), 1u);
  // Each conversion message is preceded by a blank when they are joined, so the text begins with
  // one.
  EXPECT_TRUE(seen.errors[0].Text().starts_with(" ")) << seen.errors[0].Text();
  // No call was started, yet cancelling has to be harmless, and a second time as well.
  stream.Cancel();
  stream.Cancel();
  EXPECT_TRUE(server.Requests().empty());
}

TEST(DataStreamClientTest, CancellingAnIdleStreamClosesBothQueues) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply =
      FakeDwixServer::Stream({ResultFrame("host-1"), ResultFrame("host-2"), TerminalFrame()});
  // The server sends the first frame and then holds back the rest, so the connection stays open
  // with nothing to read.
  reply.stallAfter = 1;
  server.SetReply(reply);
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  Stream stream = client->Create(Spec());
  // Once the first result is taken the stream has nothing more to give until the server goes on.
  ASSERT_TRUE(stream.Results()->Recv(base::Context::Background()).ok());
  stream.Cancel();
  Seen seen = Read(stream);
  // "host-1" was taken before the cancel and "host-2" never left the server. The cancel itself is
  // not reported as an error either.
  EXPECT_TRUE(seen.events.empty());
  EXPECT_TRUE(seen.resultsClosedFirst);
  // Closing the queues is not enough: the cancel must also drop the connection, which only the
  // server can see.
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(30)));
  stream.Cancel();
}

TEST(DataStreamClientTest, CancellingWhileTheConsumerStoppedReceivingEndsThePump) {
  FakeDwixServer server;
  FakeDwixServer::Reply reply = FakeDwixServer::Stream(
      {ResultFrame("host-1"), ResultFrame("host-2"), ResultFrame("host-3"), TerminalFrame()});
  // All three results are sent and only the terminal frame is held back, so the stream cannot end
  // by itself and whatever closes the queues must come from the cancel.
  reply.stallAfter = 3;
  server.SetReply(reply);
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  Stream stream = client->Create(Spec());
  ASSERT_TRUE(stream.Results()->Recv(base::Context::Background()).ok());
  // The pump now waits to hand over "host-2", which nobody takes.
  stream.Cancel();
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(60));
  // Reads the error queue only and leaves "host-2" untaken. If the pump kept insisting on its
  // hand-over, this would wait until the deadline.
  EXPECT_FALSE(stream.Errors().Recv(ctx).ok());
  // Recv is not ok both for a closed queue and for an expired context; this check tells the two
  // apart.
  EXPECT_FALSE(ctx.IsDone()) << "the error queue did not close";
  // Needs no wait of its own, since the result queue is closed before the error queue.
  EXPECT_TRUE(stream.Results()->IsClosed());
  cancel();
  EXPECT_TRUE(server.WaitClientGone(std::chrono::seconds(30)));
}

TEST(DataStreamClientTest, TwoStreamsThroughOneClientRunIndependently) {
  FakeDwixServer server;
  FakeDwixServer::Reply stalled =
      FakeDwixServer::Stream({ResultFrame("a-1"), ResultFrame("a-2"), TerminalFrame()});
  stalled.stallAfter = 1;
  // Queued replies are used up in order, so the call made first gets the stalled stream and the
  // second one the stream that runs through.
  server.QueueReply(stalled);
  server.QueueReply(
      FakeDwixServer::Stream({ResultFrame("b-1"), ResultFrame("b-2"), TerminalFrame()}));
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  Stream first = client->Create(Spec());
  // Taking "a-1" before the second call proves that the first call already holds the stalled
  // reply.
  auto a1 = first.Results()->Recv(base::Context::Background());
  ASSERT_TRUE(a1.ok());
  EXPECT_EQ(a1.item->Provider.Provider.IdValue, "a-1");

  // The first stream waits on its server while the second runs to its end.
  Seen second = Read(client->Create(Spec()));
  EXPECT_EQ(second.events, (std::vector<std::string>{"result b-1", "result b-2"}));
  EXPECT_FALSE(first.Results()->IsClosed());

  // Lets the stalled reply go on with "a-2" and its terminal frame. Reading first before this
  // would run into the deadline.
  server.Release();
  Seen rest = Read(first);
  EXPECT_EQ(rest.events, std::vector<std::string>{"result a-2"});
}

TEST(DataStreamClientTest, ManyStreamsAtOnceEachGetTheirOwnResults) {
  FakeDwixServer server;
  // A reply that is set, unlike a queued one, answers every request, so all eight calls get the
  // same three results.
  server.SetReply(FakeDwixServer::Stream(
      {ResultFrame("host-1"), ResultFrame("host-2"), ResultFrame("host-3"), TerminalFrame()}));
  auto client = NewDataStreamClient(ConnectorTo(server.Url()));

  constexpr int kStreams = 8;
  // The threads only count their successes and the one check is made after the joins; a thread
  // whose stream lost, gained or mixed up items leaves the total below 8.
  std::atomic<int> complete = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kStreams; ++t) {
    threads.emplace_back([&] {
      Seen seen = Read(client->Create(Spec()));
      if (seen.errors.empty() && seen.results.size() == 3 && seen.resultsClosedFirst) ++complete;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(complete.load(), kStreams);
}

}  // namespace
}  // namespace peldor::peldor_dwix_client_bindings
