// The data-stream service behind its generated interface, served over loopback, with the real
// stream manager: what a client's stream carries, and when and how it ends.
#include "dwixgen/peldor/impl/data_stream_impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/json/value.h"
#include "dwix/common/localized_error.h"
#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixgen/peldor/stream_reading_test_util.h"
#include "pcommon/rsrc_id.h"
#include "plogger/log_capture.h"
#include "streammgr/logger.h"
#include "testing/eventually.h"
#include "util/recoverable/recoverable.h"
#include "testing/source_root.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

namespace core = dwixruntime::core;
using ::peldor::testing::Eventually;

constexpr std::string_view kDataStream = "com.tuvora.peldor.data_stream";

std::string CreateInput(std::string_view specMembers) {
  return OperationInput(R"("spec":)" +
                        Struct("com.tuvora.peldor.data_stream.create_spec", specMembers));
}

std::string ClientInput(std::string_view clientId, std::string_view buffer = "") {
  std::string members = R"("client_id":")" + std::string(clientId) + "\"";
  if (!buffer.empty()) members += R"(,"buffer":{"OPTIONAL":)" + std::string(buffer) + "}";
  return CreateInput(members);
}

// The stream manager's clients and the service, as the JSON-RPC server serves them; no call
// carries an identity, so every stream is the anonymous user's.
class DataStreamServiceTest : public ::testing::Test {
 protected:
  DataStreamServiceTest() {
    dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
  }
  ~DataStreamServiceTest() override {
    served.reset();
    skeleton.reset();
    stopManager();
  }

  StreamedCall Open(std::string_view input) {
    return StreamedCall(served->url, kDataStream, "create", input);
  }

  // Posts one sample of the NAXT provider "n1".
  bool Post() {
    const pcommon::RsrcId provider = pcommon::GetRsrcId("NAXT", "n1", "naxt-scheme");
    return manager.handler->PostData(&provider, base::json::Value::String(R"({"v":1})"));
  }

  // Posts samples until `call` receives one, and answers that frame.
  std::optional<std::string> PostUntilReceived(StreamedCall& call) {
    std::jthread poster([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::ignore = Post();  // a sample the queue had no room for is dropped and counted
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    return call.Next();
  }

  std::pair<base::Context, base::CancelFunc> managerCtx =
      base::WithCancel(base::Context::Background());
  base::CancelFunc stopManager = managerCtx.second;
  streammgr::Handles manager = streammgr::Start(
      managerCtx.first, {.ActionOnPanic = util::recoverable::OnPanicRecoverSilently});
  std::shared_ptr<core::ApiInterface> skeleton =
      NewDataStreamApiInterface(std::make_shared<DataStreamImpl>(manager.manager));
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({skeleton});
};

TEST_F(DataStreamServiceTest, AClientReceivesThePostedDataAsFramesOfItsProvider) {
  StreamedCall call = Open(ClientInput("c1"));
  std::optional<std::string> frame = PostUntilReceived(call);
  ASSERT_TRUE(frame);
  EXPECT_EQ(call.ContentType(), "application/vnd.tuvora.dwix.stream.json");
  EXPECT_EQ(Kind(*frame), "output");
  auto [parsed, err] = base::json::Parse(*frame);
  ASSERT_FALSE(err) << err.Text();
  const base::json::Value* result = parsed.Find("result")
                                        ->Find("output")
                                        ->Find("STRUCTURE")
                                        ->Find("com.tuvora.peldor.data_stream.result");
  ASSERT_NE(result, nullptr) << *frame;
  const base::json::Value* rsrc = result->Find("provider")
                                      ->Find("STRUCTURE")
                                      ->Find("com.tuvora.peldor.data_stream.provider_identifier")
                                      ->Find("provider")
                                      ->Find("STRUCTURE")
                                      ->Find("com.tuvora.peldor.rsrc_id");
  ASSERT_NE(rsrc, nullptr) << *frame;
  EXPECT_EQ(rsrc->Find("type")->Find("OPTIONAL")->text(), "NAXT");
  EXPECT_EQ(rsrc->Find("id_value")->text(), "n1");
  EXPECT_EQ(rsrc->Find("scheme")->Find("OPTIONAL")->text(), "naxt-scheme");
}

TEST_F(DataStreamServiceTest, ASecondStreamOfTheSameClientIdEndsTheFirstWithoutError) {
  StreamedCall first = Open(ClientInput("c1"));
  ASSERT_TRUE(PostUntilReceived(first));
  StreamedCall second = Open(ClientInput("c1"));
  std::vector<std::string> rest = first.Rest();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "terminal");
  for (const std::string& kind : rest) EXPECT_TRUE(kind == "output" || kind == "terminal") << kind;
  std::optional<std::string> frame = PostUntilReceived(second);
  ASSERT_TRUE(frame);
  EXPECT_EQ(Kind(*frame), "output");
}

TEST_F(DataStreamServiceTest, AClientIdIsRegisteredAsGivenBlanksIncluded) {
  StreamedCall padded = Open(ClientInput(" c2 "));
  ASSERT_TRUE(PostUntilReceived(padded));
  // "c2" is another client: both streams go on.
  StreamedCall trimmed = Open(ClientInput("c2"));
  ASSERT_TRUE(PostUntilReceived(trimmed));
  std::optional<std::string> stillPadded = padded.Next();
  ASSERT_TRUE(stillPadded);
  EXPECT_EQ(Kind(*stillPadded), "output");
  // " c2 " itself replaces the first.
  StreamedCall again = Open(ClientInput(" c2 "));
  std::vector<std::string> rest = padded.Rest();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "terminal");
}

TEST_F(DataStreamServiceTest, ARefusedSpecIsTheStreamsOnlyElement) {
  struct Case {
    std::string input;
    std::string error;
    std::string message;
  };
  for (const Case& c : {
           Case{ClientInput("   "), "com.tuvora.dwix.std.errors.invalid_argument",
                "com.tuvora.peldor.datastream_clientid_empty"},
           Case{ClientInput("c1", "-1"), "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
                "com.tuvora.peldor.datastream_buffer_invalid"},
           Case{ClientInput("c1", "5001"), "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
                "com.tuvora.peldor.datastream_buffer_invalid"},
       }) {
    StreamedCall call = Open(c.input);
    std::optional<std::string> frame = call.Next();
    ASSERT_TRUE(frame) << c.input;
    EXPECT_EQ(Kind(*frame), c.error) << *frame;
    EXPECT_NE(frame->find(c.message), std::string::npos) << *frame;
    EXPECT_EQ(call.Rest(), std::vector<std::string>{"terminal"}) << c.input;
  }
  // The maximum's text names it.
  StreamedCall tooLarge = Open(ClientInput("c1", "6000"));
  std::optional<std::string> frame = tooLarge.Next();
  ASSERT_TRUE(frame);
  EXPECT_NE(frame->find("5000"), std::string::npos) << *frame;
}

TEST_F(DataStreamServiceTest, BuffersFromNoneToTheMaximumDeliver) {
  for (std::string_view buffer : {"0", "5000"}) {
    StreamedCall call = Open(ClientInput("c-" + std::string(buffer), buffer));
    std::optional<std::string> frame = PostUntilReceived(call);
    ASSERT_TRUE(frame) << buffer;
    EXPECT_EQ(Kind(*frame), "output") << buffer;
  }
}

TEST_F(DataStreamServiceTest, WithoutAStreamManagerTheStreamEndsWithTheCreateFailure) {
  auto alone = NewDataStreamApiInterface(std::make_shared<DataStreamImpl>(nullptr));
  auto servedAlone = ServeOverLoopback({alone});
  StreamedCall call(servedAlone->url, kDataStream, "create", ClientInput("c1"));
  std::optional<std::string> frame = call.Next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(Kind(*frame), "com.tuvora.dwix.std.errors.error");
  EXPECT_NE(frame->find("com.tuvora.peldor.datastream_create_failed"), std::string::npos);
  EXPECT_EQ(call.Rest(), std::vector<std::string>{"terminal"});
}

// The service's queues with an error put on the error queue besides, so that the error pump
// holds one while the stream goes on.
class WithAnError final : public DataStreamProvider {
 public:
  explicit WithAnError(std::shared_ptr<DataStreamProvider> service)
      : service_(std::move(service)) {}
  ResultQueues<DataStreamResult> Create(const DataStreamCreateSpec& spec,
                                        const core::ExecutionContextPtr& ctx) override {
    ResultQueues<DataStreamResult> queues = service_->Create(spec, ctx);
    EXPECT_TRUE(queues.errors.TrySend(base::Error::New("held")));
    return queues;
  }

 private:
  std::shared_ptr<DataStreamProvider> service_;
};

TEST_F(DataStreamServiceTest, AClientThatGoesAwayEndsItsHandlerAndEveryTaskOfItsStream) {
  auto pending = NewDataStreamApiInterface(
      std::make_shared<WithAnError>(std::make_shared<DataStreamImpl>(manager.manager)));
  auto servedPending = ServeOverLoopback({pending});
  plogger::LogCapture log(streammgr::Loggers());
  {
    StreamedCall call(servedPending->url, kDataStream, "create", ClientInput("leaving"));
    ASSERT_TRUE(PostUntilReceived(call));
    EXPECT_EQ(OpenStreams(*pending), 1u);
    // Samples keep coming while the client goes.
    std::jthread poster([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::ignore = Post();
        std::this_thread::yield();
      }
    });
    call.Close();
    EXPECT_TRUE(Eventually([&] { return OpenStreams(*pending) == 0; }));
  }
  EXPECT_TRUE(Eventually(
      [&] { return log.Text().find("Stopping the client handler") != std::string::npos; }));
  EXPECT_NE(log.Text().find("leaving"), std::string::npos);
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
