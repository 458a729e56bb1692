/*
 * Drives a real tracer with a fake clock and a recording reporter, so ids are random but times and
 * reported spans can be checked exactly. Most tests start a span under a hand-built context and
 * compare the ids, flags and tags that come out. The last test needs no tracer and covers the
 * logging reporter's line.
 */
#include "base/trace/tracer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/trace/test_reporter.h"

namespace peldor::base::trace {
namespace {

using namespace std::chrono_literals;

// Sets only the parent and the server flag; tags and start time keep their defaults, so the
// tracer's clock supplies the start.
StartSpanOptions ChildOf(const SpanContext& parent, bool rpc_server = false) {
  StartSpanOptions o;
  o.child_of = parent;
  o.rpc_server = rpc_server;
  return o;
}

class TracerTest : public ::testing::Test {
 protected:
  // Tracers made in one test share the fixture's clock and reporter, so spans from any of them
  // land in the same list.
  std::shared_ptr<Tracer> NewTracer(std::shared_ptr<Sampler> sampler, bool shared = false) {
    return Tracer::New(TracerOptions{.service_name = "svc",
                                     .sampler = std::move(sampler),
                                     .reporter = reporter_,
                                     .zipkin_shared_rpc_span = shared,
                                     .clock = &clock_});
  }
  FakeClock clock_;
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
};

TEST_F(TracerTest, RootSpanIsSampledTaggedAndReportedOnceWithItsDuration) {
  auto tracer = NewTracer(NewConstSampler(true));
  auto span = tracer->StartSpan("op", {.child_of = std::nullopt,
                                       .tags = {{"k", int64_t{7}}},
                                       .start_time = std::nullopt,
                                       .rpc_server = false});
  const SpanContext ctx = span->Context();
  EXPECT_TRUE(ctx.IsValid());
  // A root reuses the low half of its trace id as its span id.
  EXPECT_EQ(ctx.span_id, ctx.trace_id.low);
  EXPECT_EQ(ctx.parent_id, 0u);
  EXPECT_TRUE(ctx.IsSampled());
  // Overwrites the tag given at start in place, which is why "k" is still third and appears once
  // below.
  span->SetTag("k", std::string("replaced"));
  clock_.Advance(500us);
  span->LogFields({{"event", std::string("retry")}});
  clock_.Advance(1000us);
  span->Finish();
  // The second call must leave the reporter with one span.
  span->Finish();
  auto spans = reporter_->Spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].operation_name, "op");
  // 500us before the log plus 1000us after it.
  EXPECT_EQ(spans[0].duration, 1500us);
  EXPECT_EQ(spans[0].tags, (std::vector<Tag>{{"sampler.type", std::string("const")},
                                             {"sampler.param", true},
                                             {"k", std::string("replaced")}}));
  EXPECT_EQ(
      spans[0].logs,
      (std::vector<LogRecord>{{spans[0].start_time + 500us, {{"event", std::string("retry")}}}}));
}

TEST_F(TracerTest, UnsampledSpansAreNotReported) {
  auto tracer = NewTracer(NewConstSampler(false));
  auto span = tracer->StartSpan("op");
  EXPECT_FALSE(span->Context().IsSampled());
  span->Finish();
  EXPECT_TRUE(reporter_->Spans().empty());
}

TEST_F(TracerTest, ChildKeepsTraceAndDecisionOfItsParent) {
  // The sampler says no while the parent is sampled, so a sampled child shows that the sampler
  // wasn't consulted.
  auto tracer = NewTracer(NewConstSampler(false));
  SpanContext parent{TraceID{5, 6}, 7, 8, kFlagSampled, true};
  auto child = tracer->StartSpan("child", ChildOf(parent));
  EXPECT_EQ(child->Context().trace_id, parent.trace_id);
  EXPECT_EQ(child->Context().parent_id, 7u);
  EXPECT_NE(child->Context().span_id, 7u);
  EXPECT_TRUE(child->Context().IsSampled());
}

TEST_F(TracerTest, ServerSpanSharesTheCallersSpanOnlyWhenAsked) {
  SpanContext caller{TraceID{0, 6}, 7, 8, kFlagSampled, true};
  for (bool shared : {true, false}) {
    auto tracer = NewTracer(NewConstSampler(true), shared);
    auto server = tracer->StartSpan("srv", ChildOf(caller, true));
    // Holds both ways: the id is 7 with sharing on and must differ from 7 with it off.
    EXPECT_EQ(server->Context().span_id == 7, shared);
    EXPECT_EQ(server->Context().parent_id, shared ? 8u : 7u);
    EXPECT_THAT(server->Data().tags, ::testing::Contains(Tag{"span.kind", std::string("server")}));
    // Not a server span, so it gets a fresh id even when sharing is on.
    auto plain = tracer->StartSpan("plain", ChildOf(caller));
    EXPECT_NE(plain->Context().span_id, 7u);
  }
}

TEST_F(TracerTest, OpenDecisionOfAPeerIsTakenHere) {
  // The final false leaves the decision open. The ids are valid, so this is still a child and not
  // a new root, yet each tracer's own sampler settles the outcome.
  SpanContext peer{TraceID{0, 6}, 7, 0, 0, false};
  EXPECT_TRUE(
      NewTracer(NewConstSampler(true))->StartSpan("a", ChildOf(peer))->Context().IsSampled());
  EXPECT_FALSE(
      NewTracer(NewConstSampler(false))->StartSpan("a", ChildOf(peer))->Context().IsSampled());
}

TEST_F(TracerTest, CloseClosesTheReporter) {
  NewTracer(NewConstSampler(true))->Close();
  EXPECT_EQ(reporter_->Closed(), 1);
}

TEST_F(TracerTest, GlobalTracerSamplesNothingUntilOneIsSet) {
  // Depends on no tracer having been installed earlier in the process, since the slot is global
  // and keeps what is set here.
  auto span = GlobalTracer()->StartSpan("op");
  EXPECT_FALSE(span->Context().IsSampled());
  auto mine = NewTracer(NewConstSampler(true));
  SetGlobalTracer(mine);
  EXPECT_EQ(GlobalTracer(), mine);
  // Setting null must leave the installed tracer in place.
  SetGlobalTracer(nullptr);
  EXPECT_EQ(GlobalTracer(), mine);
}

TEST(LoggingReporterTest, OneLinePerSpan) {
  auto logger = std::make_shared<RecordingLogger>();
  auto reporter = NewLoggingReporter(logger);
  SpanData span;
  // Differing values for span, parent and flags would show a swapped field, except that parent and
  // flags are both 1. The trace id is padded to 16 digits, the rest is not.
  span.context = SpanContext{TraceID{0, 0x1f}, 0x2, 0x1, kFlagSampled, true};
  reporter->Report(std::make_shared<const SpanData>(span));
  EXPECT_EQ(logger->Lines(), std::vector<std::string>{"Reporting span 000000000000001f:2:1:1"});
}

}  // namespace
}  // namespace peldor::base::trace
