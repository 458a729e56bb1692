/*
 * Sends requests to a handler on a loopback server and compares the replies as exact text, so
 * codes, wording and member order are all fixed here. What the reply cannot show is read from the
 * other ends: the calls recorded by the fake provider, the spans given to the reporter and the
 * captured log. Together these show how far a refused request got. Settings taken at construction,
 * such as wire logging and the global tracer, are changed around the making of a handler to prove
 * when they are read.
 */
#include "dwixruntime/protocol/server/handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/json/base64.h"
#include "base/json/parse.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/handler_test_util.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

using log::LogCapture;

// Has no id and no jsonrpc member, because the request's envelope could not be read.
constexpr std::string_view kNotARequest =
    R"({"error":{"code":-32600,"data":"Error deserializing jsonrpc request",)"
    R"("message":"Invalid Request"}})";

TEST(HandlerTest, OnlyPostIsServed) {
  LoopbackHandler h;
  for (const char* method : {"PUT", "DELETE", "GET"}) {
    auto response = h.Post(Invoke("echo"), {}, method);
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(response.body, "Invalid request method\n");
  }
  // The method is refused before the body is looked at, so a valid call inside it does not reach
  // the provider.
  EXPECT_TRUE(h.provider->Calls().empty());
}

TEST(HandlerTest, BodiesThatAreNoRequests) {
  LoopbackHandler h;
  LogCapture captured;
  // One object around 1000 arrays makes 1001 levels, one more than the default limit of 1000.
  const std::string deep = R"({"a":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  // Four different causes with one reply: a top-level array, nesting that is too deep, text that
  // is no JSON, and an id that is not a whole number.
  for (const std::string& body : {std::string("[1,2]"), deep, std::string("<html>"),
                                  std::string(R"({"jsonrpc":"2.0","id":7.5,"method":"m"})")}) {
    auto response = h.Post(body);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header.Get("Content-Type"), "application/json");
    EXPECT_EQ(response.body, kNotARequest);
  }
  EXPECT_EQ(captured.Count(LogCapture::kError, "Error deserializing jsonrpc request"), 4);

  // The envelope is readable here, so the reply repeats its version. The request had no id, and an
  // error reply then leaves the member out.
  EXPECT_EQ(h.Post(R"({"jsonrpc":"2.0","method":"invoke"})").body,
            R"({"error":{"code":-32602,"data":"params does not have key: serviceId",)"
            R"("message":"Invalid params"},"jsonrpc":"2.0"})");
  // With an id in the request the refusal carries it. serviceId is present, so the check moves on
  // to the next key.
  EXPECT_EQ(h.Post(R"({"jsonrpc":"2.0","id":3,"method":"invoke","params":{"serviceId":"s"}})").body,
            R"({"error":{"code":-32602,"data":"params does not have key: operationId",)"
            R"("message":"Invalid params"},"id":3,"jsonrpc":"2.0"})");
  EXPECT_TRUE(h.provider->Calls().empty());
}

// One set of request headers and the exact reply expected for it.
struct IdHeaderCase {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // "" when the call passes
};

// Cases print as their text, so test names stay stable.
void PrintTo(const IdHeaderCase& c, std::ostream* os) {
  *os << (c.headers.empty() ? "no headers" : c.headers[0].first);
}

class IdHeaderTest : public ::testing::TestWithParam<IdHeaderCase> {};

TEST_P(IdHeaderTest, HeadersMustMatchTheParams) {
  LoopbackHandler h;
  auto response = h.Post(Invoke("echo"), GetParam().headers);
  // An empty expectation stands for a call that must go through: the provider is reached once and
  // its echo comes back.
  if (GetParam().body.empty()) {
    EXPECT_EQ(h.provider->Calls().size(), 1u);
    EXPECT_EQ(response.body,
              R"({"id":1,"jsonrpc":"2.0","result":{"output":{"STRUCTURE":{"s":{}}}}})");
    return;
  }
  EXPECT_EQ(response.body, GetParam().body);
  EXPECT_TRUE(h.provider->Calls().empty());
}

// A single header is refused, whichever of the two it is, and the detail names the missing one.
// Header names match in any case, as "DWIX-SERVICE" shows, but values do not: "SVC" and "Echo" are
// mismatches, and those replies carry no data member. Without headers the params are enough.
INSTANTIATE_TEST_SUITE_P(
    Headers, IdHeaderTest,
    ::testing::Values(
        IdHeaderCase{{{"Dwix-Operation", "echo"}},
                     R"({"error":{"code":-31001,"data":"service identifier missing in HTTP )"
                     R"(header","message":"Mismatching operation identifier in HTTP header and )"
                     R"(payload"},"id":1,"jsonrpc":"2.0"})"},
        IdHeaderCase{{{"Dwix-Service", "svc"}},
                     R"({"error":{"code":-31001,"data":"operation identifier missing in HTTP )"
                     R"(header","message":"Mismatching operation identifier in HTTP header and )"
                     R"(payload"},"id":1,"jsonrpc":"2.0"})"},
        IdHeaderCase{{{"DWIX-SERVICE", "svc"}, {"dwix-operation", "echo"}}, ""},
        IdHeaderCase{{{"Dwix-Service", "SVC"}, {"Dwix-Operation", "echo"}},
                     R"({"error":{"code":-31001,"message":"Mismatching operation identifier in )"
                     R"(HTTP header and payload"},"id":1,"jsonrpc":"2.0"})"},
        IdHeaderCase{{{"Dwix-Service", "svc"}, {"Dwix-Operation", "Echo"}},
                     R"({"error":{"code":-31001,"message":"Mismatching operation identifier in )"
                     R"(HTTP header and payload"},"id":1,"jsonrpc":"2.0"})"},
        IdHeaderCase{{}, ""}));

// The span counts fix the order of the steps: an unreadable context leaves none, while a missing
// input and an undecodable one leave one each, since the trace starts between context and input.
TEST(HandlerTest, UnreadableContextOrInput) {
  LoopbackHandler h;
  EXPECT_EQ(h.Post(Invoke("echo", R"({"STRUCTURE":{"s":{}}})", R"({"securityCtx":5})")).body,
            R"({"error":{"code":-32600,"data":"error de-serializing execution context",)"
            R"("message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_TRUE(h.reporter->Spans().empty()) << "no span before the context is read";

  EXPECT_EQ(h.Post(R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":{"ctx":{},)"
                   R"("operationId":"echo","serviceId":"svc"}})")
                .body,
            R"({"error":{"code":-32600,"data":"params does not have key: input",)"
            R"("message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_EQ(h.reporter->Spans().size(), 1u);

  // The expected text is taken from the decoder itself, so the test checks that the message is
  // passed on and does not depend on its wording.
  const std::string base64Error = base::json::DecodeBase64("%%").err.Text();
  EXPECT_EQ(h.Post(Invoke("echo", R"({"BINARY":"%%"})")).body,
            R"({"error":{"code":-32600,"data":")" + base64Error +
                R"(","message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_EQ(h.reporter->Spans().size(), 2u);
  // Here ctx is absent altogether, which has its own message; above it was present but unreadable.
  EXPECT_EQ(h.Post(R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":{)"
                   R"("operationId":"echo","serviceId":"svc"}})")
                .body,
            R"({"error":{"code":-32600,"data":"params does not have key: ctx",)"
            R"("message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_TRUE(h.provider->Calls().empty());
}

// A number beyond a double's range in the input is refused, naming its place, since reading it
// as no value would unset an input the caller sent; an integer beyond 64 bits is a DOUBLE.
TEST(HandlerTest, NumbersBeyondADoubleAreInvalidParamsAndBigIntegersAreDoubles) {
  // The path in the message leads to the number inside the input: in [1,-2e308] the second element
  // is at index 1. When the input is itself the number, the path stops at /params/input. The
  // largest double is about 1.8e308, so -2e308 is already out of range.
  LoopbackHandler h;
  const struct {
    std::string input;
    std::string data;
  } refused[] = {
      {R"({"STRUCTURE":{"s":{"d":1e400}}})",
       "number 1e400 at /params/input/STRUCTURE/s/d is out of the range of a DOUBLE"},
      {R"({"STRUCTURE":{"s":{"n":[1,-2e308]}}})",
       "number -2e308 at /params/input/STRUCTURE/s/n/1 is out of the range of a DOUBLE"},
      {"1e400", "number 1e400 at /params/input is out of the range of a DOUBLE"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(h.Post(Invoke("echo", c.input)).body,
              R"({"error":{"code":-32602,"data":")" + c.data +
                  R"(","message":"Invalid params"},"id":1,"jsonrpc":"2.0"})")
        << c.input;
  }
  EXPECT_TRUE(h.provider->Calls().empty());

  // 9223372036854775808 is 2^63, one more than the largest signed 64-bit integer. As a double it
  // is written with the shortest digits that read back to the same value, and ".0" keeps it
  // recognizable as a double. The 1 beside it in the list stays an integer.
  const struct {
    std::string input;
    std::string output;
  } doubles[] = {
      {"9223372036854775808", "9223372036854776000.0"},
      {R"({"STRUCTURE":{"s":{"n":[1,9223372036854775808]}}})",
       R"({"STRUCTURE":{"s":{"n":[1,9223372036854776000.0]}}})"},
  };
  for (const auto& c : doubles) {
    EXPECT_EQ(h.Post(Invoke("echo", c.input)).body,
              R"({"id":1,"jsonrpc":"2.0","result":{"output":)" + c.output + "}}")
        << c.input;
  }
  // Only the two accepted inputs arrived; the refused ones were stopped before the provider.
  ASSERT_EQ(h.provider->Calls().size(), 2u);
}

// Refuses every request without looking at it.
class Refuse final : public RequestPreProcessor {
 public:
  base::Error Process(base::json::Value&) override {
    return l10n::NewRuntimeErrorNoParam("dwix.security.sso.signature.invalid");
  }
};

// Changes the request in two places, inside ctx and at the top level, so that the test covers both
// kinds of change.
class AddSecurityProperty final : public RequestPreProcessor {
 public:
  base::Error Process(base::json::Value& request) override {
    // Needs a request that has params and ctx, since neither lookup is checked; Invoke supplies
    // both. The pointer is used before the top-level member is added below, as that may move the
    // params.
    base::json::Value* ctx = request.Find("params")->Find("ctx");
    ctx->Set("securityCtx", base::json::Value::Object({{"added", base::json::Value::Bool(true)}}));
    // A new top-level member does not disturb the request read before.
    request.Set("extra", base::json::Value::Array({base::json::Value::Number("1")}));
    return {};
  }
};

TEST(HandlerTest, PreProcessorsRefuseOrChangeTheRequest) {
  {
    LoopbackHandler h;
    h.handler->AddRequestPreProcessor(std::make_shared<Refuse>());
    LogCapture captured;
    // Refused before the (mismatching) id headers are compared.
    auto response = h.Post(Invoke("echo", R"({"STRUCTURE":{"s":{}}})", "{}", R"("p1")"),
                           {{"Dwix-Service", "other"}, {"Dwix-Operation", "echo"}});
    // The id is that of the request, so the envelope was read before the processor ran. The empty
    // data object shows that the reason for the refusal is not passed to the client.
    EXPECT_EQ(response.body,
              R"({"error":{"code":-32600,"data":{},"message":"Invalid Request"},"id":"p1",)"
              R"("jsonrpc":"2.0"})");
    EXPECT_EQ(captured.Count(LogCapture::kError,
                             "Encountered error during preprocessing of json request"),
              1);
    EXPECT_TRUE(h.provider->Calls().empty());
    // Processors run before the trace starts, so a refusal leaves no span.
    EXPECT_TRUE(h.reporter->Spans().empty());
  }
  LoopbackHandler h;
  h.handler->AddRequestPreProcessor(std::make_shared<AddSecurityProperty>());
  h.Post(Invoke("echo"));
  auto calls = h.provider->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The property can only come from the processor, as Invoke sent none. Finding it in the
  // provider's context shows that ctx is read after the processors have run and that params are
  // still found after the body has grown.
  const base::json::Value* added =
      core::WireValue(calls[0].ctx->SecurityContext()->Property("added"));
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->AsBool());
}

TEST(HandlerTest, PlainResults) {
  LoopbackHandler h;
  // Neither the version "1.0" nor the method "other" is refused; the version is repeated in the
  // reply. A ctx of null is accepted as a context, unlike one that is absent.
  auto echo = h.Post(R"({"id":5,"jsonrpc":"1.0","method":"other","params":{"ctx":null,)"
                     R"("input":[1,"x"],"operationId":"echo","serviceId":"svc"}})");
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.header.Get("Content-Type"), "application/json");
  EXPECT_FALSE(echo.header.Has("dwix-error"));
  EXPECT_EQ(echo.body, R"({"id":5,"jsonrpc":"1.0","result":{"output":[1,"x"]}})");

  // A notification is processed; its reply carries a null id.
  EXPECT_EQ(h.Post(R"({"jsonrpc":"2.0","method":"invoke","params":{"ctx":{},"input":null,)"
                   R"("operationId":"void","serviceId":"svc"}})")
                .body,
            R"({"id":null,"jsonrpc":"2.0","result":{"output":null}})");

  // The fake provider returns this error for the operation "fail"; "echo" still returns its input
  // further down.
  h.provider->SetError(data::NewErrorValue("com.tuvora.dwix.std.errors.not_found", {}));
  auto failed = h.Post(Invoke("fail"));
  // An error from the provider is a result of the call, so it comes inside "result" with status
  // 200, and the header names it as well.
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.header.Get("dwix-error"), "com.tuvora.dwix.std.errors.not_found");
  EXPECT_EQ(failed.body,
            R"({"id":1,"jsonrpc":"2.0","result":{"error":{"ERROR":{"com.tuvora.dwix.std.)"
            R"(errors.not_found":{}}}}})");

  LogCapture captured;
  auto none = h.Post(Invoke("echo", R"({"STRUCTURE":{"s":{"d":{"note":1},"e":{}}}})"));
  EXPECT_EQ(
      none.body,
      R"({"id":1,"jsonrpc":"2.0","result":{"output":{"STRUCTURE":{"s":{"d":null,"e":null}}}}})")
      << "an object without a tag reads as no value";
  // JSON has no way to write NaN, so this error value cannot be encoded. The reply keeps its
  // status and content type but has an empty body, and the reason is found in the log.
  h.provider->SetError(data::NewErrorValue("e", {{"d", data::NewDoubleValue(std::nan(""))}}));
  auto unencodable = h.Post(Invoke("fail"));
  EXPECT_EQ(unencodable.status, 200);
  EXPECT_EQ(unencodable.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(unencodable.body, "");
  EXPECT_TRUE(captured.Contains("Error serializing jsonrpc response"));
}

TEST(HandlerTest, OpIdIsLogged) {
  LoopbackHandler h;
  LogCapture captured;
  // Three sources in turn: opId in the body's appCtx, opId from a context header, and none at all.
  // Each message must appear exactly once, so the header's value does not linger into the third
  // call.
  h.Post(Invoke("echo", R"({"STRUCTURE":{"s":{}}})", R"({"appCtx":{"opId":"o1"}})"));
  h.Post(Invoke("echo"), {{"Dwix-Ctx-Opid", "o2"}});
  h.Post(Invoke("echo"));
  EXPECT_EQ(captured.Count(LogCapture::kDebug, "Processing operation with opId o1"), 1);
  EXPECT_EQ(captured.Count(LogCapture::kDebug, "Processing operation with opId o2"), 1);
  EXPECT_EQ(captured.Count(LogCapture::kDebug, "opId was not present for the request"), 1);
}

TEST(HandlerTest, WireLoggingRedactsWhatItLogsOnly) {
  // Set to an empty string on purpose: the variable's presence turns logging on, not its value. It
  // is removed as soon as the handler exists, which shows that the handler keeps its own copy of
  // the setting and leaves later handlers unaffected.
  ASSERT_EQ(setenv("ENABLE_DWIX_PROVIDER_WIRE_LOGGING", "", 1), 0);
  LoopbackHandler h;
  unsetenv("ENABLE_DWIX_PROVIDER_WIRE_LOGGING");
  LogCapture captured;
  // The echoed reply must return the secret unchanged while both log lines show it redacted.
  auto reply = h.Post(Invoke("echo", R"({"STRUCTURE":{"s":{"pw":{"SECRET":"hunter2"}}}})"));
  // A bare string cannot be serialized for the log, so with logging on the call is refused.
  auto bare = h.Post(Invoke("echo", R"("text")"));

  EXPECT_EQ(reply.body,
            R"({"id":1,"jsonrpc":"2.0","result":{"output":{"STRUCTURE":{"s":{"pw":{"SECRET":)"
            R"("hunter2"}}}}}})");
  EXPECT_EQ(captured.Count(LogCapture::kDebug,
                           R"(Handling new request with input {"STRUCTURE":{"s":{"pw":{"SECRET":)"
                           R"("*redacted*"}}}})"),
            1);
  EXPECT_EQ(captured.Count(LogCapture::kDebug,
                           R"(Sending response with output {"output":{"STRUCTURE":{"s":{"pw":)"
                           R"({"SECRET":"*redacted*"}}}}})"),
            1);
  EXPECT_FALSE(captured.Contains("hunter2"));
  EXPECT_EQ(bare.body, R"({"error":{"code":-32600,"data":"Could not Serialize",)"
                       R"("message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})");
  // The echo with the secret is the single call that arrived; the bare string was refused before
  // the provider.
  EXPECT_EQ(h.provider->Calls().size(), 1u);

  // The switch was read when the handler was made; a handler made without it logs nothing.
  h.Post(Invoke("echo"));
  EXPECT_TRUE(captured.Contains("Handling new request with input {\"STRUCTURE\":{\"s\":{}}}"));
  // Made after the variable was removed, so it must stay silent while the first handler goes on
  // logging.
  LoopbackHandler quiet;
  LogCapture quietLog;
  quiet.Post(Invoke("echo"));
  EXPECT_FALSE(quietLog.Contains("Handling new request with input"));
}

TEST(HandlerTest, ServerSpans) {
  LoopbackHandler h;
  LogCapture captured;
  // The B3 headers name the caller's trace and span. The server's span joins trace aa and has bb
  // as its parent.
  h.Post(Invoke("op"), {{"X-B3-TraceId", "00000000000000aa"},
                        {"X-B3-SpanId", "00000000000000bb"},
                        {"X-B3-Sampled", "1"}});
  auto spans = h.reporter->Spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].operation_name, "svc.op");
  EXPECT_EQ(spans[0].context.trace_id.low, 0xaau);
  EXPECT_EQ(spans[0].context.parent_id, 0xbbu);
  bool server = false;
  for (const auto& tag : spans[0].tags) server |= tag.key == "span.kind";
  EXPECT_TRUE(server);
  EXPECT_EQ(captured.Count(LogCapture::kDebug, "Failed to extract opentracing headers"), 0);

  // Covers the three kinds of reply: a plain result, an error and a stream. Each must finish its
  // span.
  h.provider->SetError(data::NewErrorValue("e", {}));
  h.provider->SetStream({core::MethodResult(data::NewIntegerValue(1), nullptr)});
  for (const char* op : {"echo", "fail", "stream"}) h.Post(Invoke(op));
  // A streamed reply is complete before its handler returns and finishes the span.
  while (h.reporter->Spans().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  spans = h.reporter->Spans();
  ASSERT_EQ(spans.size(), 4u) << "one finished span per call";
  // These calls carried no trace headers, so each span starts a trace of its own and has no
  // parent. The missing headers are logged once per call, which gives three lines.
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_EQ(spans[i].context.parent_id, 0u);
  EXPECT_EQ(captured.Count(LogCapture::kDebug, "Failed to extract opentracing headers"), 3);
}

// The handler is made while the recording tracer is the global one, and that tracer is then
// replaced. The span must still arrive at the first reporter, so the tracer is chosen at
// construction and not looked up for each request.
TEST(HandlerTest, NewHandlerTakesTheProcessWideTracer) {
  auto reporter = std::make_shared<base::trace::RecordingReporter>();
  base::trace::TracerOptions options;
  options.sampler = base::trace::NewConstSampler(true);
  options.reporter = reporter;
  base::trace::SetGlobalTracer(base::trace::Tracer::New(options));
  auto handler = NewJsonRpcHandler(std::make_shared<testing::dwix::FakeProvider>());
  // Replaces the recording tracer with one that samples nothing, which also keeps later tests in
  // the same process from reporting to this test's reporter.
  options.sampler = base::trace::NewConstSampler(false);
  options.reporter = nullptr;
  base::trace::SetGlobalTracer(base::trace::Tracer::New(options));

  LoopbackHandler h;  // for its client
  std::string url;
  // The handler under test gets a server of its own; the one inside h uses a different handler.
  auto server = LoopbackHandler::Serve(handler, url);
  base::http::ClientRequest request{"POST", url, {}, Invoke("echo")};
  ASSERT_FALSE(h.client->Do(base::Context::Background(), request).err);
  ASSERT_EQ(reporter->Spans().size(), 1u);
  EXPECT_EQ(reporter->Spans()[0].operation_name, "svc.echo");
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server
