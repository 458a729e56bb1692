/*
 * Checks B3 headers in both directions over a HeaderMapCarrier: round trips, the exact text
 * injection writes, lenient reading of names and short ids, and which error each bad set of
 * headers gives.
 */
#include "base/trace/b3.h"

#include <gtest/gtest.h>

namespace peldor::base::trace {
namespace {

TEST(B3Test, InjectThenExtractGivesTheSameContext) {
  // Between them the cases cover a root span, an unsampled one whose low trace half has every bit
  // set, and a debug span with a 128-bit trace id.
  const SpanContext cases[] = {
      {TraceID{0, 0x1234}, 0xabcd, 0, kFlagSampled, true},
      {TraceID{0, 0xffffffffffffffff}, 0x1, 0x2, 0, true},
      {TraceID{0x1, 0x2}, 0x3, 0x4, kFlagSampled | kFlagDebug, true},
  };
  for (const SpanContext& ctx : cases) {
    HeaderMap headers;
    HeaderMapCarrier carrier(headers);
    InjectB3(ctx, carrier);
    auto [got, err] = ExtractB3(carrier);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got, ctx) << ctx.String();
  }
}

TEST(B3Test, InjectWritesPaddedHexAndParentOnlyWhenThere) {
  // The stale parent header is spelled in another case and must still go, since the injected
  // context has parent 0. The unrelated header must stay.
  HeaderMap headers{{"X-B3-ParentSpanId", "00000000000000ff"}, {"Other", "kept"}};
  HeaderMapCarrier carrier(headers);
  InjectB3(SpanContext{TraceID{0, 0x1a}, 0x2b, 0, kFlagSampled, true}, carrier);
  EXPECT_EQ(headers, (HeaderMap{{"x-b3-traceid", "000000000000001a"},
                                {"x-b3-spanid", "000000000000002b"},
                                {"x-b3-sampled", "1"},
                                {"Other", "kept"}}));
  // Injecting again over the same headers must replace them: the parent now appears and the
  // sampled value turns from "1" to "0".
  InjectB3(SpanContext{TraceID{0, 0x1a}, 0x3c, 0x2b, 0, true}, carrier);
  EXPECT_EQ(headers["x-b3-parentspanid"], "000000000000002b");
  EXPECT_EQ(headers["x-b3-sampled"], "0");
}

TEST(B3Test, ExtractReadsAnyCaseAndShortIds) {
  // The 32-digit trace id splits into two halves of 16 digits, while the parent "f" shows that ids
  // need no zero padding.
  HeaderMap headers{{"X-B3-TraceId", "463ac35c9f6413ad48485a3953bb6124"},
                    {"X-B3-SPANID", "a2fb4a1d1a96d312"},
                    {"x-b3-parentspanid", "f"},
                    {"X-B3-Sampled", "true"}};
  HeaderMapCarrier carrier(headers);
  auto [ctx, err] = ExtractB3(carrier);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ctx.trace_id, (TraceID{0x463ac35c9f6413ad, 0x48485a3953bb6124}));
  EXPECT_EQ(ctx.span_id, 0xa2fb4a1d1a96d312u);
  EXPECT_EQ(ctx.parent_id, 0xfu);
  EXPECT_TRUE(ctx.IsSampled());
  EXPECT_TRUE(ctx.sampling_decided);
}

TEST(B3Test, MissingSampledLeavesTheDecisionOpen) {
  HeaderMap headers{{"x-b3-traceid", "1"}, {"x-b3-spanid", "2"}};
  HeaderMapCarrier carrier(headers);
  auto [ctx, err] = ExtractB3(carrier);
  ASSERT_FALSE(err);
  EXPECT_FALSE(ctx.sampling_decided);
  // An open decision still reads as not sampled, so a receiver has to look at sampling_decided to
  // tell it from a refusal.
  EXPECT_FALSE(ctx.IsSampled());
}

TEST(B3Test, ExtractFailures) {
  // The lengths sit one past the limits: 17 digits for a span id, 33 for a trace id. A trace id of
  // zero counts as absent, whereas an unreadable one is corrupted. "-1" fails because the ids are
  // parsed as unsigned.
  struct Case {
    HeaderMap headers;
    const Error* want;
  } cases[] = {
      {{}, &ErrSpanContextNotFound},
      {{{"content-type", "text/plain"}}, &ErrSpanContextNotFound},
      {{{"x-b3-spanid", "2"}, {"x-b3-sampled", "1"}}, &ErrSpanContextNotFound},
      {{{"x-b3-traceid", "0"}, {"x-b3-spanid", "2"}}, &ErrSpanContextNotFound},
      {{{"x-b3-traceid", "xyz"}, {"x-b3-spanid", "2"}}, &ErrSpanContextCorrupted},
      {{{"x-b3-traceid", "1"}, {"x-b3-spanid", "12345678901234567"}}, &ErrSpanContextCorrupted},
      {{{"x-b3-traceid", std::string(33, '1')}, {"x-b3-spanid", "2"}}, &ErrSpanContextCorrupted},
      {{{"x-b3-traceid", "1"}, {"x-b3-spanid", ""}}, &ErrSpanContextCorrupted},
      {{{"x-b3-traceid", "1"}}, &ErrSpanContextCorrupted},
      {{{"x-b3-traceid", "1"}, {"x-b3-spanid", "2"}, {"x-b3-parentspanid", "-1"}},
       &ErrSpanContextCorrupted},
  };
  for (Case& c : cases) {
    HeaderMapCarrier carrier(c.headers);
    auto [ctx, err] = ExtractB3(carrier);
    EXPECT_TRUE(err.Is(*c.want)) << err.Text();
  }
}

}  // namespace
}  // namespace peldor::base::trace
