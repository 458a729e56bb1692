// What the client sends: the recorded request of one call, and the context headers.
#include <gtest/gtest.h>

#include <regex>

#include "base/json/parse.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/client/client_test_util.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// The id is "1" whatever id a call sends; the output is read all the same, so one body serves the
// tests below.
const std::string kOutputReply = FakeDwixServer::ReplyBody("1", R"({"output":7})");

base::json::Value ParsedBody(const FakeDwixServer::Request& request) {
  auto [body, err] = base::json::Parse(request.body);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_FALSE(err) << err.Text();
  return body;
}

TEST(RequestTest, PostsTheInvokeEnvelopeWithItsHeaders) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(kOutputReply));
  auto conn = ConnectorTo(server.Url());
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  // Without an id in the context, BuildHttpRequest has to make one.
  ctx->ApplicationContext()->GetAllProperties().erase("opId");
  // Both values test number encoding: 3 held as a double must be sent as 3.0 to stay a double, and
  // 9007199254740995 is 2^53 + 3, which a double cannot hold exactly.
  auto input = Input({{"ratio", std::make_shared<data::DoubleValue>(3)},
                      {"big", std::make_shared<data::IntegerValue>(9007199254740995)}});

  core::MethodResult result = conn->GetApiProvider()->Invoke("com.example.svc", "get", input, ctx);
  EXPECT_EQ(IntegerOutput(result), 7);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api");
  EXPECT_EQ(r.header.Values("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(r.header.Get("Dwix-Service"), "com.example.svc");
  EXPECT_EQ(r.header.Get("Dwix-Operation"), "get");
  EXPECT_EQ(r.header.Values("Accept"), std::vector<std::string>{"application/json"});
  const std::string agent = r.header.Get("User-Agent");
  EXPECT_TRUE(agent.starts_with("dWIX/2.100.0 ")) << agent;
  // The processor word follows the build's target, so amd64 holds for x86-64 builds.
  EXPECT_TRUE(agent.ends_with(" (linux; amd64)")) << agent;

  // A new operation id, kept in the context, sent as the request id and in its header.
  const std::optional<std::string> opId = ctx->ApplicationContext()->GetProperty("opId");
  ASSERT_TRUE(opId.has_value());
  // The form of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9, a
  // or b.
  EXPECT_TRUE(std::regex_match(
      *opId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(r.header.Get("dwix-ctx-opid"), *opId);

  base::json::Value body = ParsedBody(r);
  EXPECT_EQ(body.Find("id")->text(), *opId);
  EXPECT_EQ(body.Find("jsonrpc")->text(), "2.0");
  EXPECT_EQ(body.Find("method")->text(), "invoke");
  const base::json::Value* params = body.Find("params");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->Find("serviceId")->text(), "com.example.svc");
  EXPECT_EQ(params->Find("operationId")->text(), "get");
  // The id is inside the encoded context too, which shows it was stored there before the envelope
  // was encoded.
  EXPECT_EQ(params->Find("ctx")->Find("appCtx")->Find("opId")->text(), *opId);
  // The fields come out as big, ratio though they were given as ratio, big; a change in that order
  // breaks this check.
  EXPECT_NE(r.body.find(R"("input":{"STRUCTURE":{"probe.input":{"big":9007199254740995,)"
                        R"("ratio":3.0}}})"),
            std::string::npos)
      << r.body;
}

TEST(RequestTest, StreamingCallAcceptsTheStreamTooAndKeepsAGivenOpId) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(kOutputReply));
  auto conn = ConnectorTo(server.Url());
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  ctx->ApplicationContext()->SetProperty("opId", "op-given");
  // Sets the metadata IsStreamingCall reads, which adds the second Accept value.
  MarkStreaming(*ctx);

  // The server's plain reply comes back as a stream of one, which is read to its end before the
  // request is checked.
  Drain(conn->GetApiProvider()->Invoke("svc", "op", Input(), ctx));

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(
      requests[0].header.Values("Accept"),
      (std::vector<std::string>{"application/json", "application/vnd.tuvora.dwix.stream.json"}));
  EXPECT_EQ(ParsedBody(requests[0]).Find("id")->text(), "op-given");
  EXPECT_EQ(requests[0].header.Get("Dwix-Ctx-Opid"), "op-given");
}

TEST(RequestTest, ApplicationContextEntriesBecomeHeaders) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(kOutputReply));
  auto conn = ConnectorTo(server.Url());
  core::ExecutionContextPtr ctx = conn->NewExecutionContext();
  auto& app = *ctx->ApplicationContext();
  // Keys are compared in lower case, so this one and "Accept-Language" both reach their standard
  // header instead of a dwix-ctx- one.
  app.SetProperty("user-agent", "probe/1");
  app.SetProperty("Accept-Language", "de-DE");
  app.SetProperty("Color", "red");
  // A property without a value gives no header.
  app.SetProperty("empty", std::nullopt);

  conn->GetApiProvider()->Invoke("svc", "op", Input(), ctx);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& h = requests[0].header;
  EXPECT_TRUE(h.Get("User-Agent").starts_with("probe/1 dWIX/2.100.0 ")) << h.Get("User-Agent");
  // One value: the property is joined to the client's own agent text, not added as a second
  // header.
  EXPECT_EQ(h.Values("User-Agent").size(), 1u);
  EXPECT_EQ(h.Get("Accept-Language"), "de-DE");
  EXPECT_EQ(h.Get("dwix-ctx-color"), "red");
  EXPECT_FALSE(h.Has("dwix-ctx-empty"));
  EXPECT_FALSE(h.Has("dwix-ctx-user-agent"));
  EXPECT_FALSE(h.Has("dwix-ctx-accept-language"));
  // Both travel inside "ctx" as well.
  EXPECT_NE(requests[0].body.find(R"("Color":"red")"), std::string::npos);
}

TEST(RequestTest, SessionIdGoesOutOnlyAsAText) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(kOutputReply));
  auto conn = ConnectorTo(server.Url());

  auto session = core::NewSecurityContextImpl();
  session->SetProperty("schemeId", TextProperty("com.tuvora.dwix.std.security.session_id"));
  session->SetProperty("sessionId", TextProperty("s9"));
  // Each of the three calls runs under the security context set just before it, so requests[0] to
  // requests[2] match them in order.
  conn->SetSecurityContext(session);
  Call(*conn);

  auto numbered = core::NewSecurityContextImpl();
  numbered->SetProperty("schemeId", TextProperty("com.tuvora.dwix.std.security.session_id"));
  // A typed value of 5 rather than text. KindOf names it by its type, which puts "int64" into the
  // logged message.
  base::reflect::Any five;
  five.Set(base::reflect::TypeOf<int64_t>(), std::make_shared<int64_t>(5));
  numbered->SetProperty("sessionId", five);
  conn->SetSecurityContext(numbered);
  // Still open during the third call, so the count of 1 below also shows that the other scheme
  // does not log this error.
  log::LogCapture captured;
  Call(*conn);

  auto otherScheme = core::NewSecurityContextImpl();
  otherScheme->SetProperty("schemeId",
                           TextProperty("com.tuvora.dwix.std.security.saml_bearer_token"));
  // This is proper text, yet it stays out of the headers because the scheme is compared first.
  otherScheme->SetProperty("sessionId", TextProperty("s10"));
  conn->SetSecurityContext(otherScheme);
  Call(*conn);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header.Get("tuvora-api-session-id"), "s9");
  EXPECT_NE(requests[0].body.find(R"("securityCtx":{"schemeId":)"), std::string::npos);
  EXPECT_FALSE(requests[1].header.Has("tuvora-api-session-id"));
  EXPECT_EQ(captured.Count(log::LogCapture::kError,
                           "Invalid session ID in security context. Skipping setting request "
                           "header. Expected string but was int64"),
            1);
  EXPECT_FALSE(requests[2].header.Has("tuvora-api-session-id"));
}

TEST(RequestTest, SecretsAreSentInClearAndLoggedRedacted) {
  FakeDwixServer server;
  server.SetReply(FakeDwixServer::Json(kOutputReply));
  auto conn = ConnectorTo(server.Url());
  // Set up before the call, because the input is logged while the request is being built.
  log::LogCapture captured;
  Call(*conn, false, Input({{"password", std::make_shared<data::SecretValue>("hunter2")}}));

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(R"({"SECRET":"hunter2"})"), std::string::npos);
  EXPECT_EQ(captured.Count(log::LogCapture::kDebug,
                           R"(Invoking with input {"STRUCTURE":{"probe.input":{"password":)"
                           R"({"SECRET":"*redacted*"}}}})"),
            1);
  // The check above matches one exact line; this one makes sure that the captured log does not
  // hold the secret elsewhere.
  EXPECT_FALSE(captured.Contains("hunter2"));
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
