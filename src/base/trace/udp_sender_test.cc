/*
 * Runs the UDP sender against a local listener and decodes the datagrams that arrive. Some tests
 * drive the sender directly, others go through a reporter or a whole tracer to cover batching,
 * refusal of large spans and timed flushes. SpansOf and TagsOf turn a datagram into values
 * addressed by thrift field number, which the assertions then compare. The last test checks the
 * compact writer alone, with no socket.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/trace/reporter.h"
#include "base/trace/sender.h"
#include "base/trace/test_compact_reader.h"
#include "base/trace/test_reporter.h"
#include "base/trace/test_udp_listener.h"
#include "base/trace/thrift_compact.h"
#include "base/trace/tracer.h"

namespace peldor::base::trace {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The spans of one emitBatch datagram, checked for the message's frame on the way.
std::vector<TValue> SpansOf(const std::string& datagram, std::string* service = nullptr) {
  auto m = CompactReader(datagram).Message();
  EXPECT_TRUE(m.has_value()) << "malformed datagram";
  if (!m) return {};
  EXPECT_EQ(m->name, "emitBatch");
  EXPECT_EQ(m->type, kMessageOneway);
  const TValue* batch = m->args.Field(1);
  EXPECT_NE(batch, nullptr);
  if (batch == nullptr) return {};
  // Argument 1 is the batch, its field 1 the process, and that one's field 1 the service name.
  if (service != nullptr) *service = batch->Field(1)->Field(1)->s;
  return batch->Field(2)->list;
}

// The map points into the span's own tag list, so the span must outlive it. Of tags with equal
// keys the last one wins.
std::map<std::string, const TValue*> TagsOf(const TValue& span) {
  std::map<std::string, const TValue*> out;
  if (const TValue* tags = span.Field(10)) {
    for (const TValue& t : tags->list) out[t.Field(1)->s] = &t;
  }
  return out;
}

TEST(UDPSenderTest, SpanFieldsAndTagsArriveAsSent) {
  UDPListener agent;
  auto [sender, err] =
      NewUDPSender(agent.HostPort(), Process{"peldor", {{"hostname", std::string("h")}}});
  ASSERT_FALSE(err) << err.Text();
  SpanData span;
  // The low half of the trace id and the span id have their top bit set, so they show whether ids
  // survive the signed 64-bit fields of the wire format.
  span.context =
      SpanContext{TraceID{0x11, 0xfedcba9876543210}, 0x8000000000000001, 0x33, kFlagSampled, true};
  span.operation_name = "getLiveness";
  span.start_time = FromUnix(1700000000, 123456789);
  span.duration = 2500us;
  span.tags = {{"s", std::string("text")}, {"b", true}, {"l", int64_t{-42}}, {"d", 0.25}};
  span.logs = {{FromUnix(1700000001, 5000), {{"error.what", std::string("boom")}}},
               {FromUnix(1700000002, 0), {}}};
  ASSERT_FALSE(sender->Append(span).err);
  auto [n, ferr] = sender->Flush();
  EXPECT_FALSE(ferr);
  EXPECT_EQ(n, 1);

  auto datagrams = agent.Receive();
  ASSERT_EQ(datagrams.size(), 1u);
  std::string service;
  auto spans = SpansOf(datagrams[0], &service);
  EXPECT_EQ(service, "peldor");
  ASSERT_EQ(spans.size(), 1u);
  const TValue& s = spans[0];
  // The low half of the trace id travels in field 1 and the high half in field 2; the cast undoes
  // the signed reading.
  EXPECT_EQ(static_cast<uint64_t>(s.Field(1)->i), 0xfedcba9876543210u);
  EXPECT_EQ(s.Field(2)->i, 0x11);
  EXPECT_EQ(static_cast<uint64_t>(s.Field(3)->i), 0x8000000000000001u);
  EXPECT_EQ(s.Field(4)->i, 0x33);
  EXPECT_EQ(s.Field(5)->s, "getLiveness");
  EXPECT_EQ(s.Field(7)->i, 1);
  // Times travel in whole microseconds: the 123456789 ns set above are cut to 123456.
  EXPECT_EQ(s.Field(8)->i, 1700000000123456);
  EXPECT_EQ(s.Field(9)->i, 2500);
  auto tags = TagsOf(s);
  // Field 2 of a tag tells the kind of value, and each kind has a field of its own: 3 for text, 4
  // for doubles, 5 for booleans, 6 for integers.
  EXPECT_EQ(tags["s"]->Field(2)->i, 0);
  EXPECT_EQ(tags["s"]->Field(3)->s, "text");
  // The compact protocol stores a boolean field's value in its type, where 1 means true, so there
  // is no payload to compare.
  EXPECT_EQ(tags["b"]->Field(5)->type, 1);
  EXPECT_EQ(tags["l"]->Field(6)->i, -42);
  EXPECT_EQ(tags["d"]->Field(4)->d, 0.25);
  ASSERT_NE(s.Field(11), nullptr);
  const auto& logs = s.Field(11)->list;
  ASSERT_EQ(logs.size(), 2u);
  // 5000 ns after the second is 5 microseconds.
  EXPECT_EQ(logs[0].Field(1)->i, 1700000001000005);
  ASSERT_EQ(logs[0].Field(2)->list.size(), 1u);
  EXPECT_EQ(logs[0].Field(2)->list[0].Field(1)->s, "error.what");
  EXPECT_EQ(logs[0].Field(2)->list[0].Field(3)->s, "boom");
  // A log entry without fields still carries its list, empty rather than absent.
  ASSERT_NE(logs[1].Field(2), nullptr);
  EXPECT_TRUE(logs[1].Field(2)->list.empty());
}

TEST(UDPSenderTest, LargeVolumesAreSplitIntoDatagramsThatFit) {
  UDPListener agent;
  auto logger = std::make_shared<RecordingLogger>();
  auto [sender, err] = NewUDPSender(agent.HostPort(), Process{"peldor", {}});
  ASSERT_FALSE(err) << err.Text();
  // The one-hour interval on the system clock keeps timed flushes out of the test, leaving full
  // batches and the final Close to send.
  auto reporter = NewRemoteReporter(
      std::move(sender),
      {.queue_size = 1000, .flush_interval = 1h, .clock = &SystemClock(), .logger = logger});
  FakeClock clock;
  auto tracer = Tracer::New({.service_name = "peldor",
                             .sampler = NewConstSampler(true),
                             .reporter = reporter,
                             .zipkin_shared_rpc_span = false,
                             .clock = &clock});
  constexpr int kSpans = 300;
  for (int i = 0; i < kSpans; ++i) {
    auto span = tracer->StartSpan("op-" + std::to_string(i));
    span->SetTag("payload", std::string(1000, 'x'));
    span->Finish();
  }
  // Has to come before Receive, since the last, partly filled batch is not sent until then.
  tracer->Close();
  auto datagrams = agent.Receive();
  // The tags alone make 300 * 1000 = 300000 bytes, and a UDP datagram over IPv4 carries at most
  // 65507, so four cannot hold them.
  EXPECT_GE(datagrams.size(), 5u);
  std::set<std::string> names;
  for (const std::string& d : datagrams) {
    EXPECT_LE(d.size(), kUDPPacketMaxLength);
    for (const TValue& s : SpansOf(d)) names.insert(s.Field(5)->s);
  }
  // Every span has its own name, so 300 distinct names prove that none was lost at a batch
  // boundary.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kSpans));
  EXPECT_TRUE(logger->Lines().empty());
}

TEST(UDPSenderTest, SpanTooLargeForADatagramIsDroppedAndLogged) {
  UDPListener agent;
  auto logger = std::make_shared<RecordingLogger>();
  auto [sender, err] = NewUDPSender(agent.HostPort(), Process{"peldor", {}});
  ASSERT_FALSE(err);
  auto reporter = NewRemoteReporter(
      std::move(sender),
      {.queue_size = 10, .flush_interval = 1h, .clock = &SystemClock(), .logger = logger});
  auto tracer = Tracer::New({.service_name = "peldor",
                             .sampler = NewConstSampler(true),
                             .reporter = reporter,
                             .zipkin_shared_rpc_span = false,
                             .clock = &SystemClock()});
  auto big = tracer->StartSpan("big");
  // 70000 bytes exceed what any UDP datagram over IPv4 can carry, so Append refuses the span
  // whatever the process takes up.
  big->SetTag("payload", std::string(70000, 'x'));
  big->Finish();
  tracer->StartSpan("small")->Finish();
  tracer->Close();
  auto datagrams = agent.Receive();
  // The refused span leaves the batch untouched, so the small one still goes out, alone in its
  // datagram.
  ASSERT_EQ(datagrams.size(), 1u);
  auto spans = SpansOf(datagrams[0]);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].Field(5)->s, "small");
  ASSERT_EQ(logger->Lines().size(), 1u);
  EXPECT_THAT(logger->Lines()[0], HasSubstr("span too large to send"));
}

TEST(UDPSenderTest, FlushIntervalSendsWithoutClose) {
  UDPListener agent;
  FakeClock clock;
  auto [sender, err] = NewUDPSender(agent.HostPort(), Process{"peldor", {}});
  ASSERT_FALSE(err);
  auto reporter = NewRemoteReporter(
      std::move(sender),
      {.queue_size = 10, .flush_interval = 1s, .clock = &clock, .logger = nullptr});
  SpanData span;
  span.context = SpanContext{TraceID{0, 1}, 1, 0, kFlagSampled, true};
  span.operation_name = "ticked";
  reporter->Report(std::make_shared<const SpanData>(span));
  // Waits until something is pending on the fake clock; an earlier Advance could pass before the
  // timer exists and never fire it.
  clock.BlockUntilPending(1);
  std::vector<std::string> got;
  // A tick may come before the reporter has taken the span from its queue, so the clock is moved
  // again until a datagram arrives. Ticks with an empty batch send nothing.
  for (int i = 0; i < 50 && got.empty(); ++i) {
    clock.Advance(1s);
    got = agent.Receive(100);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(SpansOf(got[0]).at(0).Field(5)->s, "ticked");
  reporter->Close();
}

TEST(UDPSenderTest, AddressErrors) {
  // The first three fail in SplitHostPort: no colon, too many colons, no closing bracket. The last
  // one splits well and fails in getaddrinfo, which knows no such service.
  for (const char* bad : {"no-port", "a:b:c", "[::1", "127.0.0.1:notaport"}) {
    auto [sender, err] = NewUDPSender(bad, Process{"peldor", {}});
    EXPECT_TRUE(err) << bad;
    EXPECT_EQ(sender, nullptr);
  }
  // The host may have no IPv6, so either outcome passes as long as the sender is null exactly when
  // there is an error.
  auto [v6, err] = NewUDPSender("[::1]:6831", Process{"peldor", {}});
  EXPECT_EQ(static_cast<bool>(err), v6 == nullptr);
}

TEST(CompactWriterTest, FieldIdJumpsAndLongListsUseTheLongForms) {
  std::string out;
  CompactWriter w(out);
  // 300 is above 127, so the sequence id takes more than one varint byte.
  w.MessageBegin("m", kMessageCall, 300);
  w.StructBegin();
  w.FieldI32(1, -1);
  w.FieldI64(20, 1LL << 40);  // a jump of more than 15 ids
  // A list header has room for sizes up to 14; 20 has to follow as a varint of its own.
  w.FieldListBegin(21, CompactType::kI32, 20);
  // List elements are written raw, so the test applies the zigzag step itself: a value i that is
  // not negative becomes 2 * i, and 19 goes out as 38.
  for (int i = 0; i < 20; ++i) w.Varint(static_cast<uint64_t>(i) << 1);
  w.StructEnd();
  auto m = CompactReader(out).Message();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->seqid, 300);
  EXPECT_EQ(m->args.Field(1)->i, -1);
  EXPECT_EQ(m->args.Field(20)->i, 1LL << 40);
  ASSERT_EQ(m->args.Field(21)->list.size(), 20u);
  EXPECT_EQ(m->args.Field(21)->list[19].i, 19);
}

}  // namespace
}  // namespace peldor::base::trace
