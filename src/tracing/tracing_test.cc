/*
 * Runs NewJaegerTracer against a local UDP listener and in-memory logs, then checks what reaches
 * the agent, the request headers and the log. The fixture points the settings at the listener and
 * the recording logger, and each test adjusts them before it builds a helper. Environment choices
 * are observed from outside, through the logged records and through the sampling flag of the spans
 * created. Tests that look at datagrams must close the helper first, since spans are buffered.
 */
#include "tracing/tracing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/trace/b3.h"
#include "base/trace/test_reporter.h"
#include "base/trace/test_udp_listener.h"
#include "base/trace/tracer.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"
#include "tracing/logger.h"

namespace peldor::tracing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
namespace trace = base::trace;

class TracingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plogger::ResetForTesting({.stdout_sink = log_, .stderr_sink = log_});
    // Resetting plogger sets up new sinks, so the tracing loggers are set again after it; the
    // order lets their records land in log_, where the tests search.
    Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger());
    settings_.AgentHostPort = agent_.HostPort();
    settings_.ClientLogger = client_log_;
  }
  void TearDown() override { plogger::ResetForTesting(); }

  std::shared_ptr<TraceHelper> NewHelper(std::string_view env) {
    auto [helper, err] = NewJaegerTracer("peldor", env, settings_);
    // Only reports the error, so a caller that goes on to use the helper relies on construction
    // having worked.
    EXPECT_FALSE(err) << err.Text();
    return helper;
  }

  std::shared_ptr<plogger::MemoryWriteSyncer> log_ = std::make_shared<plogger::MemoryWriteSyncer>();
  std::shared_ptr<trace::RecordingLogger> client_log_ = std::make_shared<trace::RecordingLogger>();
  trace::UDPListener agent_;
  Settings settings_;
};

TEST_F(TracingTest, RootSpanFromPlainRequestIsSentAndInjected) {
  auto helper = NewHelper("");
  EXPECT_THAT(log_->Text(), HasSubstr("Setting jeager tracer with SamplerTypeConst"));
  EXPECT_EQ(trace::GlobalTracer()->ServiceName(), "peldor");

  trace::HeaderMap headers{{"Accept", "*/*"}};
  trace::HeaderMapCarrier carrier(headers);
  HTTPRequest req{"GET", "http://127.0.0.1/agents/peldor/api/v1/liveness", carrier};
  auto span = helper->CreateSpanFromHTTPRequest(req, "getLiveness");
  span->SetTag("http.status_code", int64_t{200});
  span->Finish();
  // Close sends what is still buffered. Without it the listener could be read before the
  // reporter's one-second flush.
  helper->Close();

  auto datagrams = agent_.Receive();
  ASSERT_GE(datagrams.size(), 1u);
  for (const std::string& d : datagrams) EXPECT_LE(d.size(), 65000u);
  EXPECT_THAT(datagrams[0], HasSubstr("peldor"));
  EXPECT_THAT(datagrams[0], HasSubstr("getLiveness"));
  EXPECT_THAT(datagrams[0], HasSubstr("http.status_code"));

  // The context is read after Finish and Close, which works because the test still holds the span.
  // A parent id of 0 marks a root, and for a root no parent header may be written.
  const trace::SpanContext ctx = span->Context();
  EXPECT_EQ(ctx.parent_id, 0u);
  EXPECT_EQ(headers["x-b3-traceid"], ctx.trace_id.String());
  EXPECT_EQ(headers["x-b3-spanid"], trace::FormatSpanID(ctx.span_id));
  EXPECT_EQ(headers["x-b3-sampled"], "1");
  EXPECT_EQ(headers.count("x-b3-parentspanid"), 0u);
  EXPECT_EQ(headers["Accept"], "*/*");

  const auto tags = span->Data().tags;
  EXPECT_THAT(tags, Contains(trace::Tag{"http.method", std::string("GET")}));
  EXPECT_THAT(tags, Contains(trace::Tag{"http.url", std::string(req.URL)}));
  EXPECT_THAT(tags, Contains(trace::Tag{"span.kind", std::string("server")}));
  EXPECT_THAT(client_log_->Lines(), Contains("Reporting span " + ctx.String()));
}

TEST_F(TracingTest, RequestWithB3HeadersGetsAChildSpan) {
  auto helper = NewHelper("");
  const std::string T = "00000000000004d2";
  const std::string S = "000000000000162e";
  // The names go in with capitals and are looked up in lower case below. The final size of 4
  // (trace, span, parent and sampled) shows that the old entries were replaced and not joined by a
  // second set.
  trace::HeaderMap headers{{"X-B3-TraceId", T}, {"X-B3-SpanId", S}, {"X-B3-Sampled", "1"}};
  trace::HeaderMapCarrier carrier(headers);
  HTTPRequest req{"POST", "http://127.0.0.1/x", carrier};
  auto span = helper->CreateSpanFromHTTPRequest(req, "getReadiness");
  EXPECT_EQ(headers["x-b3-traceid"], T);
  EXPECT_EQ(headers["x-b3-parentspanid"], S);
  // The incoming span id moves to the parent header, and the new span must have an id of its own.
  EXPECT_NE(headers["x-b3-spanid"], S);
  EXPECT_EQ(headers["x-b3-spanid"], trace::FormatSpanID(span->Context().span_id));
  EXPECT_EQ(headers.size(), 4u);
  span->Finish();
  helper->Close();
}

TEST_F(TracingTest, UnreadableB3HeadersGiveARootSpanAndAreReplaced) {
  auto helper = NewHelper("");
  // The leftover parent id "2" must disappear: beside the new root's ids it would name a parent
  // the span does not have.
  trace::HeaderMap headers{
      {"x-b3-traceid", "not-hex"}, {"x-b3-spanid", "1"}, {"x-b3-parentspanid", "2"}};
  trace::HeaderMapCarrier carrier(headers);
  HTTPRequest req{"GET", "/", carrier};
  auto span = helper->CreateSpanFromHTTPRequest(req, "op");
  EXPECT_EQ(span->Context().parent_id, 0u);
  EXPECT_EQ(headers["x-b3-traceid"], span->Context().trace_id.String());
  EXPECT_EQ(headers.count("x-b3-parentspanid"), 0u);
  helper->Close();
}

TEST_F(TracingTest, AgentEnvironmentReportsToTheGatewayHost) {
  // GwBaseURL is left unset in the settings, so this test covers the path through the environment
  // variable. The URL is consumed while the helper is built, which is why the variable can be
  // removed right afterwards.
  ASSERT_EQ(::setenv("GW_BASE_URL", "https://127.0.0.1:8443", 1), 0);
  auto helper = NewHelper("OrlakAgentPlatform");
  ::unsetenv("GW_BASE_URL");
  ASSERT_NE(helper, nullptr);
  const std::string text = log_->Text();
  EXPECT_THAT(text,
              HasSubstr("Setting jeager tracer with custom URL and SamplerTypeProbabilistic"));
  // Port 8443 of the URL gives way to the agent port 5483, while the host is kept.
  EXPECT_THAT(text, HasSubstr("Setting the custom URL to publish traces\t{\"Peldor\": \"MVP\", "
                              "\"tracerHostPort\": \"127.0.0.1:5483\"}"));
  helper->Close();
}

TEST_F(TracingTest, GatewayURLForms) {
  struct Case {
    const char* url;
    const char* want;  // nullptr: a parse error
  } cases[] = {
      {"https://localhost:8443", "localhost:5483"},
      {"http://127.0.0.1", "127.0.0.1:5483"},
      {"https://user@127.0.0.1:1/path?q=1", "127.0.0.1:5483"},
      {"https://[::1]:8443", "[::1]:5483"},
      {"https://gw:port/", nullptr},
      {"https://gw:12x", nullptr},
      {"http://[::1", nullptr},
      {"a b", nullptr},
  };
  for (const Case& c : cases) {
    // Each case gets an empty log. Several cases expect the same address, so a record left by an
    // earlier one could otherwise satisfy a later check.
    log_ = std::make_shared<plogger::MemoryWriteSyncer>();
    plogger::ResetForTesting({.stdout_sink = log_, .stderr_sink = log_});
    Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger());
    settings_.GwBaseURL = c.url;
    auto [helper, err] = NewJaegerTracer("peldor-agent.x", "OrlakAgentPlatform", settings_);
    if (c.want == nullptr) {
      EXPECT_TRUE(err) << c.url;
      // The message must quote the URL as it was given, whichever of the two parse checks rejected
      // it.
      EXPECT_THAT(err.Text(), HasSubstr(std::string("parse \"") + c.url + "\": "));
      EXPECT_EQ(helper, nullptr);
      continue;
    }
    if (err) {
      // An address family the machine lacks (no IPv6 loopback) cannot be reached; the log still
      // names the address.
      EXPECT_STREQ(c.want, "[::1]:5483") << err.Text();
    } else {
      helper->Close();
    }
    // The address is logged before the UDP sender is created, so this holds even when opening the
    // sender failed.
    EXPECT_THAT(log_->Text(), HasSubstr(std::string("\"tracerHostPort\": \"") + c.want + "\""));
  }
}

TEST_F(TracingTest, MalformedGatewayPortIsNamed) {
  // The path after the port must not show up in the message: the text "port/x" is cut at its
  // slash.
  settings_.GwBaseURL = "https://gw:port/x";
  auto [helper, err] = NewJaegerTracer("peldor-agent.x", "OrlakAgentPlatform", settings_);
  EXPECT_EQ(err.Text(), "parse \"https://gw:port/x\": invalid port \":port\" after host");
}

TEST_F(TracingTest, SamplingByEnvironment) {
  struct Case {
    const char* env;
    const char* log;  // the record that names the sampler, or nullptr for none
    bool all_sampled;
  } cases[] = {
      {"", "Setting jeager tracer with SamplerTypeConst", true},
      {" ", "Setting jeager tracer with SamplerTypeConst", true},
      {"\t\n", "Setting jeager tracer with SamplerTypeConst", true},
      {"something-else", nullptr, false},
  };
  for (const Case& c : cases) {
    log_ = std::make_shared<plogger::MemoryWriteSyncer>();
    plogger::ResetForTesting({.stdout_sink = log_, .stderr_sink = log_});
    Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger());
    auto helper = NewHelper(c.env);
    if (c.log != nullptr) {
      EXPECT_THAT(log_->Text(), HasSubstr(c.log));
    } else {
      EXPECT_THAT(log_->Text(), Not(HasSubstr("Setting jeager")));
    }
    int sampled = 0;
    // Only the sampling decision is read, so the spans are never finished. At one trace in a
    // thousand, 200 roots give 0.2 sampled spans on average, so the bound of 20 leaves a wide
    // margin yet still tells this from half sampling, which would give about 100.
    for (int i = 0; i < 200; ++i) {
      trace::HeaderMap headers;
      trace::HeaderMapCarrier carrier(headers);
      HTTPRequest req{"GET", "/", carrier};
      sampled += helper->CreateSpanFromHTTPRequest(req, "op")->Context().IsSampled() ? 1 : 0;
    }
    if (c.all_sampled) {
      EXPECT_EQ(sampled, 200) << c.env;
    } else {
      EXPECT_LT(sampled, 20) << c.env;
    }
    helper->Close();
  }
}

TEST_F(TracingTest, AgentAddressThatCannotBeUsedIsAnError) {
  // An address without a port makes the sender's creation fail, and that error must come back with
  // a null helper.
  settings_.AgentHostPort = "localhost";
  auto [helper, err] = NewJaegerTracer("peldor", "", settings_);
  EXPECT_TRUE(err);
  EXPECT_EQ(helper, nullptr);
}

}  // namespace
}  // namespace peldor::tracing
