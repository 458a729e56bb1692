// The peer provider's stream, made by its factory with start-up's data-stream client, against a
// fake peer over HTTPS: what the create call carries, how the stream's results and errors reach
// the handler's queues, token failures and cancellation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/gofmt/rfc3339.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "main/peer_provider_test_util.h"
#include "plogger/log_capture.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/peldorprovider/logger.h"

namespace peldor::peertest {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using statsprovider::StreamHandler;
using statsprovider::StreamSpec;

// Every test gets a fresh HTTPS peer, appliance helper and provider. SetUp wires them together:
// the factory is built around the helper and turns the peer's address record into the provider. A
// test first scripts the peer's reply, then opens a stream, reads the handler's queues to their
// end and finally inspects the requests the peer recorded. The reply has to be in place before the
// stream is opened. A failed token fetch comes back from the opening call itself, while errors
// sent by the peer arrive later on the error queue.
class PeerStreamTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The factory is a temporary here, so the test keeps no reference to it and uses the provider
    // alone from then on.
    auto [provider, err] = PeerFactory(helper_)->ByObj(base::Context::Background(), peer_.Record());
    ASSERT_FALSE(err) << err.Text();
    provider_ = provider;
  }

  base::Result<StreamHandler> Stream(const StreamSpec& spec = GatewaySpec()) {
    return provider_->GetStream(base::Context::Background(), nullptr, spec);
  }

  // Must stay declared before helper_, whose initializer reads this CA's certificate. Members are
  // destroyed in reverse, so the fixture also lets go of the provider before the server ends.
  Peer peer_;
  std::shared_ptr<testing::ScriptedApplianceHelper> helper_ = Helper({peer_.ca.CertPem()});
  std::shared_ptr<statsprovider::Interface> provider_;
};

TEST_F(PeerStreamTest, CreateCarriesTheSpecAndTheSamlContextAndResultsArriveInOrder) {
  peer_.server.SetReply(ResultStream({"host-1", "host-2", "host-3"}));
  auto [handler, err] = Stream();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(handler.RawConn, nullptr);
  ASSERT_NE(handler.DataChan.Get<PeerResultQueue>(), nullptr);
  // Drain returns only once both queues are closed, so the checks below see a finished stream and
  // need no waiting.
  Drained drained = Drain(handler);
  EXPECT_EQ(HostsOf(drained), (std::vector<std::string>{"host-1", "host-2", "host-3"}));
  EXPECT_TRUE(drained.errors.empty());
  EXPECT_TRUE(handler.DataChan.Get<PeerResultQueue>()->IsClosed());
  EXPECT_TRUE(handler.ErrChan.Get<PeerErrorQueue>()->IsClosed());

  auto requests = peer_.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const FakeDwixServer::Request& r = requests[0];
  EXPECT_EQ(r.target, "/stats");
  EXPECT_EQ(r.header.Get("dwix-service"), "com.tuvora.peldor.data_stream");
  EXPECT_EQ(r.header.Get("dwix-operation"), "create");
  EXPECT_THAT(r.header.Values("Accept"),
              ::testing::Contains("application/vnd.tuvora.dwix.stream.json"));
  EXPECT_EQ(testing::JsonMember(r.body, {"method"}), R"("invoke")");
  EXPECT_EQ(testing::JsonMember(r.body, {"params", "serviceId"}),
            R"("com.tuvora.peldor.data_stream")");
  EXPECT_EQ(testing::JsonMember(r.body, {"params", "operationId"}), R"("create")");
  EXPECT_EQ(SpecMember(r, "client_id"), R"("peldor_gateway_gw7")");
  EXPECT_EQ(SpecMember(r, "buffer"), R"({"OPTIONAL":500})");
  EXPECT_EQ(SecurityCtxOf(r), SamlContext(kSamlAssertion));
  // The helper records one role for each token fetch, so the list's length also counts the
  // fetches: one now, two after the second stream.
  EXPECT_EQ(helper_->SamlRoles(), std::vector<std::string>{"peldor-admin"});

  // Every stream fetches its own token.
  peer_.server.SetReply(ResultStream({}));
  // With no hosts the reply is just the terminal frame, so this stream opens and ends without a
  // result.
  auto [again, againErr] = Stream();
  ASSERT_FALSE(againErr) << againErr.Text();
  EXPECT_TRUE(Drain(again).results.empty());
  EXPECT_EQ(helper_->SamlRoles(), (std::vector<std::string>{"peldor-admin", "peldor-admin"}));
}

TEST_F(PeerStreamTest, OnlyClientIdAndBufferReachThePeer) {
  const StreamSpec plain = GatewaySpec();
  const StreamSpec noBuffer = GatewaySpec(std::nullopt);
  const StreamSpec withIgnored = [] {
    StreamSpec spec = GatewaySpec();
    spec.Interval = 20;
    spec.Timeout = 600;
    spec.FromTimestamp = base::gofmt::ParseRFC3339("2024-05-01T11:59:00Z").value;
    return spec;
  }();
  const statsprovider::QueryID query("q-1");
  peer_.server.SetReply(ResultStream({}));
  for (const StreamSpec* spec : {&plain, &noBuffer, &withIgnored}) {
    auto [handler, err] = provider_->GetStream(base::Context::Background(), &query, *spec);
    ASSERT_FALSE(err) << err.Text();
    // Reading each stream to its end before opening the next keeps the recorded requests in loop
    // order: 0 is plain, 1 has no buffer, 2 has the extra fields.
    Drain(handler);
  }
  auto requests = peer_.server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // An absent buffer is still sent, as an explicit null inside the OPTIONAL wrapper, rather than
  // being left out.
  EXPECT_EQ(SpecMember(requests[1], "buffer"), R"({"OPTIONAL":null})");
  EXPECT_EQ(SpecMember(requests[1], "client_id"), R"("peldor_gateway_gw7")");
  // Comparing the whole input catches an interval, timeout or start time that leaks in under any
  // member name.
  EXPECT_EQ(InputOf(requests[2]), InputOf(requests[0]));
}

TEST_F(PeerStreamTest, FailedTokenFetchSendsNothing) {
  helper_->FailSaml(1);
  // The capture has to exist before the stream is opened, since the failure is logged during that
  // call.
  plogger::LogCapture log(statsprovider::implementation::peldorprovider::Loggers());
  auto [handler, err] = Stream();
  EXPECT_TRUE(statsprovider::IsSystemicError(err, statsprovider::DwixUnauthenticated))
      << err.Text();
  const auto* failure = err.As<statsprovider::StatsProviderError>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->ErrMsg, "SAML token service unavailable");
  EXPECT_TRUE(failure->OpID.empty());
  EXPECT_TRUE(failure->Messages.empty());
  EXPECT_FALSE(handler.ErrChan);
  EXPECT_NE(log.Text().find("Error getting security context"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("SAML token service unavailable"), std::string::npos) << log.Text();
  EXPECT_TRUE(peer_.server.Requests().empty());
}

TEST_F(PeerStreamTest, PeerErrorsArriveOnTheErrorQueue) {
  errors::Unauthenticated refused;
  refused.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{};
  errors::NotFound gone;
  gone.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{};
  // A refused call, and an error frame between two results.
  peer_.server.QueueReply(FakeDwixServer::Json(dwixlib::client::ErrorReply(refused)));
  // Queued replies are used in order, so the refusal answers the first stream and this one the
  // second.
  peer_.server.QueueReply(FakeDwixServer::Stream(
      {ResultFrame("host-1"), FakeDwixServer::Frame(dwixlib::client::ErrorReply(gone)),
       ResultFrame("host-2"), FakeDwixServer::TerminalFrame("1")}));

  auto [refusedHandler, refusedErr] = Stream();
  // The peer's refusal does not fail the opening call; it is delivered as the stream's single
  // error.
  ASSERT_FALSE(refusedErr) << refusedErr.Text();
  Drained first = Drain(refusedHandler);
  EXPECT_TRUE(first.results.empty());
  ASSERT_EQ(first.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::Unauthenticated>(first.errors[0]), nullptr)
      << first.errors[0].Text();

  auto [handler, err] = Stream();
  ASSERT_FALSE(err) << err.Text();
  Drained second = Drain(handler);
  // An error frame does not end the stream: host-2 follows it and still arrives. Results and
  // errors travel in separate queues, so their relative order is not checked.
  EXPECT_EQ(HostsOf(second), (std::vector<std::string>{"host-1", "host-2"}));
  ASSERT_EQ(second.errors.size(), 1u);
  EXPECT_NE(errors::AsStdError<errors::NotFound>(second.errors[0]), nullptr)
      << second.errors[0].Text();
}

TEST_F(PeerStreamTest, CancellingEndsTheStreamAndClosesBothQueues) {
  FakeDwixServer::Reply reply = ResultStream({"host-1", "host-2"});
  // The peer sends host-1 and then holds back host-2 and the terminal frame. The stream therefore
  // cannot end by itself, and only the cancellation can close the queues.
  reply.stallAfter = 1;
  peer_.server.SetReply(reply);
  auto [handler, err] = Stream();
  ASSERT_FALSE(err) << err.Text();
  // Receiving host-1 first shows that the stream is running when it is cancelled.
  auto first = handler.DataChan.Get<PeerResultQueue>()->Recv(base::Context::Background());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.item->Provider.Provider.IdValue, "host-1");

  handler.CancelFunc();
  Drained rest = Drain(handler);
  EXPECT_TRUE(rest.results.empty());
  EXPECT_TRUE(handler.DataChan.Get<PeerResultQueue>()->IsClosed());
  EXPECT_TRUE(handler.ErrChan.Get<PeerErrorQueue>()->IsClosed());
  EXPECT_TRUE(peer_.server.WaitClientGone(std::chrono::seconds(30)));
}

TEST_F(PeerStreamTest, TheCallersContextDoesNotBindTheStream) {
  FakeDwixServer::Reply reply = ResultStream({"host-1", "host-2"});
  reply.stallAfter = 1;
  peer_.server.SetReply(reply);
  // Declared outside the block so that the handler outlives the caller's context and its cancel
  // function.
  StreamHandler handler;
  {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    auto [h, err] = provider_->GetStream(ctx, nullptr, GatewaySpec());
    ASSERT_FALSE(err) << err.Text();
    handler = std::move(h);
    // Cancelled while the peer is stalled after host-1, so host-2 and the end of the stream are
    // still to come.
    cancel();
  }
  // Must follow the cancellation: released earlier, the stream could finish first and the test
  // would prove nothing.
  peer_.server.Release();
  EXPECT_EQ(HostsOf(Drain(handler)), (std::vector<std::string>{"host-1", "host-2"}));
}

}  // namespace
}  // namespace peldor::peertest
