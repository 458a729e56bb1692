// How the client reads replies, and what a failed exchange gives.
#include <gtest/gtest.h>

#include "base/sync/context.h"
#include "dwixruntime/protocol/client/client_test_util.h"
#include "testing/reset_listener.h"
#include "testing/silent_listener.h"
#include "testing/tls_ca.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

constexpr const char* kNotFound =
    R"({"error":{"ERROR":{"com.tuvora.dwix.std.errors.not_found":{"data":{"OPTIONAL":null},)"
    R"("error_type":{"OPTIONAL":"NOT_FOUND"},"messages":[]}}}})";

// One served reply and the result expected of it. With an errorName the messageId is compared too,
// even when it is empty; an empty text or args is not checked.
struct ReplyCase {
  const char* name;
  FakeDwixServer::Reply reply;
  // An output of 7 when `errorName` is empty.
  std::string errorName = "";
  std::string messageId = "";
  std::string text = "";  // checked when not empty
  std::vector<std::string> args = {};
};

// Replaces the content types the reply came with; an empty list gives a reply without the header,
// as the NoContentType case needs.
FakeDwixServer::Reply WithTypes(FakeDwixServer::Reply reply, std::vector<std::string> types) {
  reply.contentTypes = std::move(types);
  return reply;
}

const std::string kIse = "com.tuvora.dwix.std.errors.internal_server_error";
// The id for a reply that a handler took but could not turn into a result; missing and unknown
// content types have longer ids of their own.
const std::string kResponseError = "dwix.protocol.client.response.error";

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, GivesTheResultTheReplyHolds) {
  const ReplyCase& c = GetParam();
  FakeDwixServer server;
  server.SetReply(c.reply);
  auto conn = ConnectorTo(server.Url());
  // Small enough for the 2000-character output of BodyAboveTheCap to exceed it, while the other
  // bodies fit.
  conn->Protocol().SetMaxResponseBytes(1024);

  core::MethodResult result = Call(*conn);

  ASSERT_FALSE(result.IsResponseStream());
  if (c.errorName.empty()) {
    ASSERT_EQ(result.Error(), nullptr) << Summarize(result).text;
    EXPECT_EQ(IntegerOutput(result), 7);
    return;
  }
  ErrorSummary s = Summarize(result);
  EXPECT_EQ(s.name, c.errorName);
  EXPECT_EQ(s.messageId, c.messageId);
  if (!c.text.empty()) {
    EXPECT_EQ(s.text, c.text);
  }
  if (!c.args.empty()) {
    EXPECT_EQ(s.args, c.args);
  }
}

// The error comes from the body and not from the HTTP status: a 503 with a readable method error
// still gives not_found. The JSON content type must match whole, so "application/json;
// charset=utf-8" is unknown and comes back as the message's argument. Bodies of the right type
// that give no result end in kResponseError, with the cause after "Error handling server response:
// ". BodyAboveTheCap leaves the text empty, so only its error name and message id are compared.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        ReplyCase{"Output",
                  FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})"))},
        ReplyCase{"MethodErrorUnderAServerErrorStatus",
                  FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", kNotFound), 503),
                  "com.tuvora.dwix.std.errors.not_found", ""},
        ReplyCase{"NoContentType", WithTypes(FakeDwixServer::Json(""), {}), kIse,
                  "dwix.protocol.client.response.error.missingContentType",
                  "Missing Content-Type header in response. dWIX does not how to interpret "
                  "returned response."},
        ReplyCase{"TextPlain",
                  WithTypes(FakeDwixServer::Json("hello"), {"text/plain"}),
                  kIse,
                  "dwix.protocol.client.response.error.unknownContentType",
                  "",
                  {"text/plain"}},
        ReplyCase{"JsonWithACharsetIsNotJson",
                  WithTypes(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", "{}")),
                            {"application/json; charset=utf-8"}),
                  kIse,
                  "dwix.protocol.client.response.error.unknownContentType",
                  "",
                  {"application/json; charset=utf-8"}},
        ReplyCase{"NotJson", FakeDwixServer::Json("<html>"), kIse, kResponseError,
                  "Error handling server response: Parse Error"},
        ReplyCase{"NoVersion", FakeDwixServer::Json(R"({"id":"1","result":{"output":7}})"), kIse,
                  kResponseError, "Error handling server response: Invalid params"},
        ReplyCase{"ResultNotAnObject", FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", "5")),
                  kIse, kResponseError,
                  "Error handling server response: Invalid response received"},
        ReplyCase{"ProtocolErrorObject",
                  FakeDwixServer::Json(
                      R"({"error":{"code":-32600,"message":"Invalid Request"},"jsonrpc":"2.0"})"),
                  kIse, kResponseError,
                  "Error handling server response: error de-serializing method result"},
        ReplyCase{"BodyAboveTheCap",
                  FakeDwixServer::Json(FakeDwixServer::ReplyBody(
                      "1", R"({"output":")" + std::string(2000, 'x') + R"("})")),
                  kIse, kResponseError, ""}),
    [](const auto& p) { return p.param.name; });

// A peer's object without a tag is no value, as in requests: the call succeeds without it.
TEST(ReplyReadTest, AnObjectWithoutATagInTheOutputIsNoValue) {
  // The inner {"other":1} has no type tag such as STRUCTURE, so "later" reads as null, while its
  // neighbour n still reads as the integer 7.
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody(
      "1", R"({"output":{"STRUCTURE":{"s":{"n":7,"later":{"other":1}}}}})")));
  auto conn = ConnectorTo(server.Url());
  core::MethodResult result = Call(*conn);
  ASSERT_EQ(result.Error(), nullptr) << Summarize(result).text;
  auto output = data::ValueAs<data::StructValue>(result.Output());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(output->Field("n").value)->Value(), 7);
  EXPECT_EQ(output->Field("later").value, nullptr);
}

// A peer's integer beyond 64 bits is a DOUBLE, and a number beyond a double's range is no value:
// the rest of the reply survives, whether the number is the whole output or stands inside it.
TEST(ReplyReadTest, BigNumbersAreDoublesAndNumbersBeyondADoubleAreNoValue) {
  FakeDwixServer server;
  auto conn = ConnectorTo(server.Url());
  // Puts the number into the reply as raw text, so its digits reach the client's decoder exactly
  // as written here. The server and connector are reused, and each use replaces the reply.
  auto output = [&](std::string out) {
    server.SetReply(
        FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":)" + out + "}")));
    return Call(*conn);
  };

  // This is 2^63, one more than the largest int64, 9223372036854775807. A power of two is exact in
  // a double, so the comparison below needs no tolerance.
  core::MethodResult top = output("9223372036854775808");
  ASSERT_EQ(top.Error(), nullptr) << Summarize(top).text;
  auto big = data::ValueAs<data::DoubleValue>(top.Output());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Value(), 9223372036854775808.0);

  // The largest double is about 1.8e308. The output is null, yet the call counts as a success, so
  // a null output alone does not mean an error.
  core::MethodResult beyond = output("1e400");
  ASSERT_EQ(beyond.Error(), nullptr) << Summarize(beyond).text;
  EXPECT_EQ(beyond.Output(), nullptr);

  core::MethodResult nested =
      output(R"({"STRUCTURE":{"s":{"n":7,"d":9223372036854775808,"far":[1e400,2]}}})");
  ASSERT_EQ(nested.Error(), nullptr) << Summarize(nested).text;
  auto s = data::ValueAs<data::StructValue>(nested.Output());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(s->Field("n").value)->Value(), 7);
  auto d = data::ValueAs<data::DoubleValue>(s->Field("d").value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Value(), 9223372036854775808.0);
  const auto& far = s->List("far").value->List();
  // The number out of range keeps its place as null; dropping it would move the 2 to index 0.
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(far[0], nullptr);
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(far[1])->Value(), 2);
}

TEST(StreamingReplyTest, PlainReplyToAStreamingCallIsAStreamOfOne) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})")));
  auto conn = ConnectorTo(server.Url());
  // The true asks for streaming, but the server answers with plain JSON, so Invoke wraps the one
  // result in a stream.
  auto results = Drain(Call(*conn, true));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(IntegerOutput(results[0]), 7);
}

TEST(StreamingReplyTest, FailedStreamingCallIsAClosedStreamOfOneError) {
  FakeDwixServer server;
  server.SetReply(WithTypes(FakeDwixServer::Json("x"), {"text/plain"}));
  auto conn = ConnectorTo(server.Url());
  core::MethodResult stream = Call(*conn, true);
  ASSERT_TRUE(stream.IsResponseStream());
  // Checked before draining: the stream is already closed when the call returns, and its one error
  // can still be read from it.
  EXPECT_TRUE(stream.ResponseStream()->IsClosed());
  auto results = Drain(stream);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(Summarize(results[0]).messageId,
            "dwix.protocol.client.response.error.unknownContentType");
}

TEST(TransportTest, PeerThatNeverAnswersTimesOut) {
  testing::SilentListener silent;
  base::http::ClientConfig config = LoopbackConfig();
  // The limit comes from the client's configuration here; the next test sets it on the context and
  // expects the same error name and message id.
  config.timeout = std::chrono::milliseconds(200);
  auto conn = ConnectorTo("http://127.0.0.1:" + std::to_string(silent.port()) + "/api", config);
  ErrorSummary s = Summarize(Call(*conn));
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.timed_out");
  EXPECT_EQ(s.messageId, "dwix.server.timedout");
  EXPECT_TRUE(s.text.starts_with("Request Timed out: ")) << s.text;
}

TEST(TransportTest, ExpiredContextDeadlineTimesOut) {
  testing::SilentListener silent;
  auto conn = ConnectorTo("http://127.0.0.1:" + std::to_string(silent.port()) + "/api");
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  auto [deadline, cancel] =
      base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(100));
  // The transport is given the execution context, and with it this deadline of 100 ms. Invoke is
  // called directly below because the test has to pass in this very context.
  ctx->WithContext(deadline);
  ErrorSummary s = Summarize(conn->GetApiProvider()->Invoke("svc", "op", Input(), ctx));
  // Comes after the call has returned, so that the deadline and not a cancellation ends it.
  cancel();
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.timed_out");
  EXPECT_EQ(s.messageId, "dwix.server.timedout");
}

TEST(TransportTest, UntrustedCertificateIsARequestError) {
  testing::TestCa ca;
  testing::IssuedCert leaf = ca.Issue();
  // The certificate comes from a CA made for this test that the client is not told about, so the
  // connection fails before a request is sent and the server records none.
  FakeDwixServer server(base::http::TlsSettings{leaf.cert_path, leaf.key_path, ""});
  auto conn = ConnectorTo(server.Url());
  ErrorSummary s = Summarize(Call(*conn));
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.service_unavailable");
  EXPECT_EQ(s.messageId, "dwix.protocol.client.request.error");
  EXPECT_TRUE(s.text.starts_with("Error completing client request '")) << s.text;
  EXPECT_TRUE(server.Requests().empty());
}

TEST(TransportTest, ResetConnectionsAndRefusedPortsAreUnavailable) {
  // A broken connection gives server.unavailable, unlike the refused certificate above, which
  // gives request.error; the error name is the same for both.
  testing::ResetListener resetting;
  auto reset = ConnectorTo("http://127.0.0.1:" + std::to_string(resetting.port()) + "/api");
  ErrorSummary s = Summarize(Call(*reset));
  EXPECT_EQ(s.name, "com.tuvora.dwix.std.errors.service_unavailable");
  EXPECT_EQ(s.messageId, "dwix.server.unavailable");
  EXPECT_TRUE(s.text.starts_with("Service not available: ")) << s.text;

  int closedPort = 0;
  {
    // Listening once yields a port number, and leaving the block ends the listener, so the
    // connection below meets a port where it no longer listens.
    testing::SilentListener gone;
    closedPort = gone.port();
  }
  auto refused = ConnectorTo("http://127.0.0.1:" + std::to_string(closedPort) + "/api");
  EXPECT_EQ(Summarize(Call(*refused)).messageId, "dwix.server.unavailable");
}

TEST(TransportTest, RequestProcessorRefusalIsAnExchangeFailure) {
  FakeDwixServer server;
  auto conn = ConnectorTo(server.Url());
  // An error returned by a processor stops the call before sending: the server sees no request,
  // and the error's text ends up between the quotes of the message.
  conn->Protocol().WithRequestProcessors(
      {[](base::http::ClientRequest&) { return base::Error::New("not today"); }});
  ErrorSummary s = Summarize(Call(*conn));
  EXPECT_EQ(s.messageId, "dwix.protocol.client.request.error");
  EXPECT_EQ(s.text, "Error completing client request 'not today'");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
