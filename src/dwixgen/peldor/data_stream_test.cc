/*
 * Drives the data-stream binding over a loopback server with a provider whose queues the test
 * fills and closes itself. A test scripts the queues, opens a call, and compares the frames the
 * client receives with what was queued. Further tests cover how a stream ends: by closed queues,
 * by a client that goes away, or by the destruction of the binding. Stream tasks finish on their
 * own time, so tests that check for their end wait for the count of open streams to reach zero.
 */
#include "dwixgen/peldor/data_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixgen/peldor/stream_reading_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"
#include "testing/eventually.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;

constexpr std::string_view kDataStream = "com.tuvora.peldor.data_stream";
// What the client sees in place of an error the operation does not declare, or of a result that
// does not convert.
constexpr std::string_view kInternalServerError =
    "com.tuvora.dwix.std.errors.internal_server_error";

// A provider that answers every call with the queues a test scripted.
class ScriptedStreams final : public DataStreamProvider {
 public:
  // Returns a copy of the queue pair, which still refers to the same queues: a test can go on
  // sending to and closing `queues` after the call has begun. To use other queues, a test must
  // replace the member before it calls.
  ResultQueues<DataStreamResult> Create(const DataStreamCreateSpec& spec,
                                        const core::ExecutionContextPtr&) override {
    specs.Add(spec);
    return queues;
  }

  // Room for eight each, more than a script here queues, so TrySend succeeds before a receiver
  // exists.
  ResultQueues<DataStreamResult> queues{base::Chan<DataStreamResult>(8),
                                        base::Chan<base::Error>(8)};
  // Shows whether the provider was reached at all, and with which spec.
  Recorded<DataStreamCreateSpec> specs;
};

// Results differ only in the provider's id value, which lets a test recognise one inside a frame.
DataStreamResult Sample(std::string provider) {
  DataStreamResult r;
  r.Provider.Provider.Type_ = "NAXT";
  r.Provider.Provider.IdValue = std::move(provider);
  r.Provider.Provider.Scheme = "";
  r.Data = dwixruntime::data::NewStringValue("{\"v\":1}");
  return r;
}

// A result whose payload is missing: no value can carry it.
DataStreamResult WithoutPayload() {
  DataStreamResult r = Sample("broken");
  r.Data = nullptr;
  return r;
}

// Wraps the given members in a create_spec struct under the parameter name `spec`. The members are
// raw JSON, so a test can also leave out a required field or give it the wrong kind.
std::string CreateInput(std::string_view specMembers) {
  return OperationInput(R"("spec":)" +
                        Struct("com.tuvora.peldor.data_stream.create_spec", specMembers));
}

// Sets the client id alone, so `Buffer` reaches the provider unset.
const std::string kClientC1 = CreateInput(R"("client_id":"c1")");

// Every stream task of `skeleton` ends (waited for with a generous deadline).
bool AllStreamTasksEnd(const core::ApiInterface& skeleton) {
  // Polls because the client can read the last frame before the skeleton's task has finished; a
  // single check right after the call could still count it.
  return ::peldor::testing::Eventually([&] { return OpenStreams(skeleton) == 0; });
}

class DataStreamBindingTest : public ::testing::Test {
 protected:
  // The order of these three members matters: each is built from the one before, and destruction
  // runs in reverse, so the server goes first and the provider last.
  std::shared_ptr<ScriptedStreams> provider = std::make_shared<ScriptedStreams>();
  std::shared_ptr<core::ApiInterface> skeleton = NewDataStreamApiInterface(provider);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

// What the provider queued before it closed both queues, and the frames the client receives.
struct Script {
  std::string name;
  std::vector<DataStreamResult> results = {};
  std::vector<base::Error> errors = {};
  // The kinds of the frames in order of arrival: "output" for a result, the error's id for an
  // error, "terminal" for the end.
  std::vector<std::string> frames = {};
  // The results the result pump never took.
  size_t untaken = 0;
  // Logged once at error level.
  std::string logged = "";
};

// Found by gtest when it prints a parameter, so a failure shows the script's name rather than the
// bytes of the struct.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class ScriptedStreamTest : public DataStreamBindingTest,
                           public ::testing::WithParamInterface<Script> {};

// The queues are filled and closed before the call, which makes the outcome independent of how the
// two pumps are scheduled. With one result and the errors "first" and "second" queued, the client
// gets the output, the second error and the end; "first" is dropped.
TEST_P(ScriptedStreamTest, ResultsComeFirstThenAtMostTheLastErrorThenTheEnd) {
  const Script& script = GetParam();
  for (const DataStreamResult& r : script.results) {
    ASSERT_TRUE(provider->queues.results.TrySend(r));
  }
  for (const base::Error& e : script.errors) {
    ASSERT_TRUE(provider->queues.errors.TrySend(e));
  }
  // Closing does not discard what is queued: the results are still delivered, and the pumps learn
  // that nothing more follows.
  provider->queues.results.Close();
  provider->queues.errors.Close();

  // Must exist before the call, or a line logged during the stream would be missed.
  LogCapture captured;
  StreamedCall call(served->url, kDataStream, "create", kClientC1);
  EXPECT_EQ(call.ContentType(), "application/vnd.tuvora.dwix.stream.json");
  EXPECT_EQ(call.Rest(), script.frames);
  // What is left in the queue shows where the result pump stopped. After an output that does not
  // convert it takes no more: of three results it takes "n1" and "broken", and one remains.
  EXPECT_EQ(provider->queues.results.Len(), script.untaken);
  if (!script.logged.empty()) {
    EXPECT_EQ(captured.Count(LogCapture::kError, script.logged), 1);
  }
  EXPECT_TRUE(AllStreamTasksEnd(*skeleton));
}

// A null error counts as the last one queued, so it displaces "first" and no error frame is sent.
// NotFound is not declared by the operation and is replaced by the internal server error, after
// both results have gone out.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedStreamTest,
    ::testing::Values(
        Script{.name = "ThreeResults",
               .results = {Sample("n1"), Sample("n2"), Sample("n3")},
               .frames = {"output", "output", "output", "terminal"}},
        Script{.name = "TwoErrorsGiveOneFrameForTheSecond",
               .results = {Sample("n1")},
               .errors = {StandardError<std_errors::InvalidArgument>("first", "first"),
                          StandardError<std_errors::UnableToAllocateResource>("second", "second")},
               .frames = {"output", "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
                          "terminal"}},
        Script{
            .name = "ANullErrorLastLeavesNone",
            .results = {Sample("n1")},
            .errors = {StandardError<std_errors::InvalidArgument>("first", "first"), base::Error()},
            .frames = {"output", "terminal"}},
        Script{.name = "AnUndeclaredErrorComesAfterTheResults",
               .results = {Sample("n1"), Sample("n2")},
               .errors = {StandardError<std_errors::NotFound>("gone", "gone")},
               .frames = {"output", "output", std::string(kInternalServerError), "terminal"},
               .logged = "Invalid error returned by server"},
        Script{.name = "AnOutputThatDoesNotConvertEndsTheResults",
               .results = {Sample("n1"), WithoutPayload(), Sample("n3")},
               .frames = {"output", std::string(kInternalServerError), "terminal"},
               .untaken = 1,
               .logged = "Invalid output"}),
    [](const auto& c) { return c.param.name; });

// Looks into the frame itself, where the scripted tests compare only frame kinds: the result must
// be there under its record name, with the optional `type` in its wire form.
TEST_F(DataStreamBindingTest, AResultFrameCarriesTheRecordAsItsOutput) {
  ASSERT_TRUE(provider->queues.results.TrySend(Sample("n1")));
  provider->queues.results.Close();
  provider->queues.errors.Close();
  StreamedCall call(served->url, kDataStream, "create", kClientC1);
  std::optional<std::string> frame = call.Next();
  ASSERT_TRUE(frame);
  EXPECT_NE(frame->find(R"("com.tuvora.peldor.data_stream.result")"), std::string::npos) << *frame;
  EXPECT_NE(frame->find(R"("id_value":"n1")"), std::string::npos) << *frame;
  EXPECT_NE(frame->find(R"("type":{"OPTIONAL":"NAXT"})"), std::string::npos) << *frame;
  // Rest returns what follows the frame already taken by Next, so only the end is left.
  EXPECT_EQ(call.Rest(), std::vector<std::string>{"terminal"});
  const std::vector<DataStreamCreateSpec> specs = provider->specs.All();
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].ClientId, "c1");
  EXPECT_FALSE(specs[0].Buffer);
}

TEST_F(DataStreamBindingTest, AnOpenErrorQueueKeepsTheStreamOpenUntilItCloses) {
  // Replaced before the call, since Create copies the pair. Without room in the error queue, a
  // successful send proves that a receiver is waiting at that moment.
  provider->queues = {base::Chan<DataStreamResult>(1), base::Chan<base::Error>(0)};
  ASSERT_TRUE(provider->queues.results.TrySend(Sample("n1")));
  provider->queues.results.Close();

  StreamedCall call(served->url, kDataStream, "create", kClientC1);
  std::optional<std::string> first = call.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(Kind(*first), "output");
  // The results have ended, yet the error pump still waits on the error queue: only a waiting
  // receiver takes from a queue without room.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The error sent is null, so it can probe the pump without adding an error frame; that is why
  // the rest of the stream is just "terminal". Retrying covers the time before the pump begins to
  // wait.
  while (!provider->queues.errors.TrySend(base::Error())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the error pump stopped waiting";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The client has had its only result, yet the stream counts as open until the error queue closes
  // too.
  EXPECT_EQ(OpenStreams(*skeleton), 1u);
  provider->queues.errors.Close();
  EXPECT_EQ(call.Rest(), std::vector<std::string>{"terminal"});
  EXPECT_TRUE(AllStreamTasksEnd(*skeleton));
}

TEST_F(DataStreamBindingTest, AnInputWithoutASpecOrAClientIdIsRefusedWithoutAStream) {
  // The three inputs lack the spec, lack the client id, and give the client id as a number. Each
  // iteration has its own capture, so the expected count is one every time.
  for (const std::string& input : {OperationInput(), CreateInput(R"("buffer":{"OPTIONAL":10})"),
                                   CreateInput(R"("client_id":7)")}) {
    LogCapture captured;
    auto reply = served->Call(kDataStream, "create", input);
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << input;
    EXPECT_FALSE(reply.result.IsResponseStream());
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << input;
  }
  // Refusal happens during conversion: the provider saw none of the three inputs and no stream
  // task was started.
  EXPECT_TRUE(provider->specs.All().empty());
  EXPECT_EQ(OpenStreams(*skeleton), 0u);
}

TEST_F(DataStreamBindingTest, ClosingTheCallEndsThePumpsThatWaitOnIt) {
  // A result is handed over only when taken, and the error pump holds an error: both wait when
  // the client goes away, the provider's queues still open.
  ASSERT_TRUE(provider->queues.results.TrySend(Sample("n1")));
  ASSERT_TRUE(provider->queues.results.TrySend(Sample("n2")));
  ASSERT_TRUE(
      provider->queues.errors.TrySend(StandardError<std_errors::InvalidArgument>("kept", "kept")));
  {
    StreamedCall call(served->url, kDataStream, "create", kClientC1);
    // Taking one frame first makes sure the stream is running, with "n2" still to be delivered,
    // when the client closes it.
    ASSERT_TRUE(call.Next());
    call.Close();
  }
  // Nobody closes the provider's queues in this test, so the tasks can end only because the call
  // did.
  EXPECT_TRUE(AllStreamTasksEnd(*skeleton));
}

TEST_F(DataStreamBindingTest, DestroyingTheBindingEndsAndJoinsItsStreams) {
  std::vector<core::MethodResult> streams;
  for (int i = 0; i < 3; ++i) {
    // Calls the skeleton without the server, and keeps the results so that their response streams
    // can still be examined once the skeleton is gone. The queues are empty and open, so all three
    // streams stay waiting.
    streams.push_back(InvokeDirectly(*skeleton, "create", WireValue(kClientC1)));
    ASSERT_TRUE(streams.back().IsResponseStream());
  }
  EXPECT_EQ(OpenStreams(*skeleton), 3u);
  // The server was given the skeleton as well, so it is released first; the reset below destroys
  // the binding only if no other owner is left.
  served.reset();
  skeleton.reset();  // joins the tasks: their waits end with the binding
  for (const core::MethodResult& stream : streams) {
    EXPECT_TRUE(stream.ResponseStream()->IsClosed());
  }
}

TEST(DataStreamBindingShapeTest, CreateDeclaresItsErrorsAndPostsItsSpecAsTheBody) {
  // A null provider is enough here because only the definition and the metadata are read; no
  // operation is invoked.
  auto skeleton = NewDataStreamApiInterface(nullptr);
  EXPECT_EQ(skeleton->Identifier().Name(), kDataStream);
  const core::InterfaceDefinition definition = skeleton->Definition();
  ASSERT_EQ(definition.MethodIdentifiers().size(), 1u);
  auto method = skeleton->MethodDefinition(definition.MethodIdentifiers().begin()->second);
  ASSERT_NE(method, nullptr);
  for (const char* error :
       {"com.tuvora.dwix.std.errors.invalid_argument",
        "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
        "com.tuvora.dwix.std.errors.unauthenticated", "com.tuvora.dwix.std.errors.unauthorized",
        "com.tuvora.dwix.std.errors.error"}) {
    EXPECT_TRUE(method->HasErrorDefinition(error)) << error;
  }
  // The scripted case with an undeclared error relies on not_found being absent from the
  // declaration.
  EXPECT_FALSE(method->HasErrorDefinition("com.tuvora.dwix.std.errors.not_found"));

  const auto* metadata = MethodMetadata(*skeleton, "create");
  ASSERT_NE(metadata, nullptr);
  const auto& rest = metadata->RestMetadata();
  EXPECT_EQ(rest.HttpMethod(), "POST");
  EXPECT_EQ(rest.UrlTemplate(), "/stats/data-stream");
  EXPECT_EQ(rest.BodyParamActualName(), "spec");
  ASSERT_EQ(rest.ParamsTypeMap().size(), 1u);
  // The body's type is a reference to the spec's descriptor, so the record as a whole is the body
  // and not a set of separate fields.
  EXPECT_TRUE(dwixruntime::bindings::BindingAs<dwixruntime::bindings::ReferenceType>(
      rest.ParamsTypeMap().at("spec")));
  ExpectFamilyRestMetadata(*skeleton);
}

// The values are ones a careless conversion would lose: spaces around the client id, and a buffer
// of 0, which must not come back as unset.
std::vector<RecordCase> DataStreamRecords() {
  DataStreamCreateSpec set;
  set.ClientId = " c2 ";
  set.Buffer = 0;
  DataStreamCreateSpec unset;
  unset.ClientId = "c1";
  return {Case("DataStreamCreateSpec_set", set), Case("DataStreamCreateSpec_unset", unset)};
}

INSTANTIATE_TEST_SUITE_P(DataStream, RecordRoundTripTest, ::testing::ValuesIn(DataStreamRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
