/*
 * Checks how metric names map into the process-wide registry and what happens when a name is asked
 * for again, held by another kind, empty or refused. Tests create handles through the telemetry
 * functions, move them, and read the result back from the registry, either by looking up the
 * collector or by gathering and writing the text format. Nothing is unregistered between tests, so
 * the expected values rest on each test using names of its own.
 */
#include "introspect/telemetry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/registry.h"
#include "base/metrics/summary.h"
#include "base/metrics/text_format.h"
#include "base/metrics/vec.h"
#include "introspect/test_log.h"

namespace peldor::introspect {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace metrics = base::metrics;

// Reads the collector directly, without a gather. -1 means the name is not registered and -2 that
// something other than a counter or gauge holds it; the values expected below are 0 or more, so
// neither can pass for one.
double RegisteredValue(const std::string& regName) {
  auto r = metrics::DefaultRegistry().Lookup(regName);
  if (!r) return -1;
  if (auto c = std::dynamic_pointer_cast<metrics::Counter>(r->collector)) return c->Value();
  if (auto g = std::dynamic_pointer_cast<metrics::Gauge>(r->collector)) return g->Value();
  return -2;
}

TEST(RegistryNameTest, RewritesDotsAndDashes) {
  // Letters keep their case, and a name already in registry form comes back unchanged, so both
  // forms lead to one metric.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.b-c", "a:b_c"},
      {"introspect.zap-emit-count", "introspect:zap_emit_count"},
      {"sttdb.upsertStatsCounter.safePathOk", "sttdb:upsertStatsCounter:safePathOk"},
      {"a:b_c", "a:b_c"},
      {"x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistryName(c.in), c.out) << c.in;
}

TEST(TelemetryTest, CounterIsRegisteredUnderRegistryName) {
  auto c = GetOrCreateTelemetryCounter("a.b-c");
  EXPECT_EQ(c->GetName(), "a:b_c");
  c->Inc(1);
  c->Inc(1);
  std::string text;
  auto [families, err] = metrics::DefaultRegistry().Gather();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(metrics::WriteText(families, text));
  EXPECT_THAT(text, HasSubstr("# TYPE a:b_c counter\n"));
  // The newline in front ties the match to the sample line, since the name also occurs in the TYPE
  // line.
  EXPECT_THAT(text, HasSubstr("\na:b_c 2\n"));
}

TEST(TelemetryTest, BothNameFormsAndTwoHandlesMoveOneCounter) {
  auto a = GetOrCreateTelemetryCounter("x.y");
  auto b = GetOrCreateTelemetryCounter("x.y");
  // "x:y" has nothing to rewrite, so it meets "x.y" under one registered name: 1 + 2.5 + 0.5 = 4.
  auto c = GetOrCreateTelemetryCounter("x:y");
  a->Inc(1);
  b->Inc(2.5);
  c->Inc(0.5);
  EXPECT_EQ(RegisteredValue("x:y"), 4);
}

TEST(TelemetryTest, GaugeOperations) {
  auto g = GetOrCreateTelemetryGauge("tt.gauge-ops");
  EXPECT_EQ(g->GetName(), "tt:gauge_ops");
  g->Update(10);
  g->Inc(5);
  g->Dec(2);
  EXPECT_EQ(RegisteredValue("tt:gauge_ops"), 13);
  // A second handle works on the same gauge: 10 + 5 - 2 = 13 above, then 13 - 3 = 10.
  GetOrCreateTelemetryGauge("tt.gauge-ops")->Dec(3);
  EXPECT_EQ(RegisteredValue("tt:gauge_ops"), 10);
}

TEST(TelemetryTest, CounterAskedUnderGaugeNameMovesTheGauge) {
  auto g = GetOrCreateTelemetryGauge("tt.shared-gauge");
  g->Update(7);
  // Allowed in this direction only: the counter handle adds to the gauge, 7 + 3 = 10. Asking for a
  // gauge under a counter's name panics, as KindClashTest checks.
  auto c = GetOrCreateTelemetryCounter("tt.shared-gauge");
  c->Inc(3);
  EXPECT_EQ(RegisteredValue("tt:shared_gauge"), 10);
  EXPECT_EQ(c->GetName(), "tt:shared_gauge");
}

TEST(TelemetryTest, NegativeCounterIncrementPanics) {
  auto c = GetOrCreateTelemetryCounter("tt.negative");
  EXPECT_THROW(c->Inc(-1), base::Panic);
  EXPECT_EQ(RegisteredValue("tt:negative"), 0);
}

TEST(TelemetryTest, EmptyNamePanicsForEveryKind) {
  CapturedLog log;
  auto expectPanic = [](auto fn) {
    try {
      fn();
      ADD_FAILURE() << "no panic";
    } catch (const base::Panic& p) {
      EXPECT_EQ(p.Text(), "Friends, empty telemetry names are not allowed");
    }
  };
  expectPanic([] { GetOrCreateTelemetryCounter(""); });
  expectPanic([] { GetOrCreateTelemetryGauge(""); });
  expectPanic([] { GetOrCreateTelemetrySummary(""); });
  // The empty name is caught before the registry is asked, so it panics here too, while a gauge
  // function name that the registry refuses is ignored.
  expectPanic([] { GetOrCreateTelemetryGaugeFunc("", [] { return 1.0; }); });
}

// Each case needs a name of its own, since its holder stays registered for the rest of the
// process.
struct KindClash {
  const char* name;
  const char* holder;  // "counter", "gauge", "summary", "vector" or "gaugefunc"
  const char* asked;   // "gauge" or "summary" or "counter"
};

class KindClashTest : public ::testing::TestWithParam<KindClash> {};

TEST_P(KindClashTest, OtherKindGivesPanicRecord) {
  const KindClash& k = GetParam();
  const std::string holder = k.holder;
  if (holder == "counter") GetOrCreateTelemetryCounter(k.name);
  if (holder == "gauge") GetOrCreateTelemetryGauge(k.name);
  if (holder == "summary") GetOrCreateTelemetrySummary(k.name);
  if (holder == "gaugefunc") GetOrCreateTelemetryGaugeFunc(k.name, [] { return 1.0; });
  if (holder == "vector") {
    // Registered directly, so the name has to be put in registry form here to collide with the one
    // asked for.
    metrics::DefaultRegistry().MustRegister(std::make_shared<metrics::CounterVec>(
        metrics::Opts{RegistryName(k.name), ""}, std::vector<std::string>{"code"}));
  }
  // Captured only from here, so the records checked come from the second request and not from
  // setting up the holder.
  CapturedLog log;
  const std::string asked = k.asked;
  auto ask = [&] {
    if (asked == "counter") GetOrCreateTelemetryCounter(k.name);
    if (asked == "gauge") GetOrCreateTelemetryGauge(k.name);
    if (asked == "summary") GetOrCreateTelemetrySummary(k.name);
  };
  EXPECT_THROW(ask(), base::Panic);
  const std::string text = log.Text();
  EXPECT_THAT(text, HasSubstr("PANIC"));
  EXPECT_THAT(text, HasSubstr("other collector registered with same name"));
  EXPECT_THAT(text, HasSubstr("\"existing_collector\": "));
  EXPECT_THAT(text, HasSubstr(RegistryName(k.name)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindClashTest,
                         ::testing::Values(KindClash{"clash.counter-summary", "counter", "summary"},
                                           KindClash{"clash.counter-gauge", "counter", "gauge"},
                                           KindClash{"clash.summary-counter", "summary", "counter"},
                                           KindClash{"clash.gauge-summary", "gauge", "summary"},
                                           KindClash{"clash.summary-gauge", "summary", "gauge"},
                                           KindClash{"clash.func-counter", "gaugefunc", "counter"},
                                           KindClash{"clash.vec-counter", "vector", "counter"}));

TEST(TelemetryTest, InvalidNameGivesPanicRecordPerKind) {
  struct Case {
    const char* kind;
    const char* message;
  } cases[] = {{"counter", "Error registering telemetry counter"},
               {"gauge", "Error registering telemetry gauge"},
               {"summary", "Error registering telemetry summary"}};
  // The space survives RegistryName and the registry refuses the name. That is no duplicate, so
  // the record names the kind asked for instead of an existing collector.
  for (const Case& c : cases) {
    CapturedLog log;
    const std::string kind = c.kind;
    EXPECT_THROW(
        {
          if (kind == "counter") GetOrCreateTelemetryCounter("bad name");
          if (kind == "gauge") GetOrCreateTelemetryGauge("bad name");
          if (kind == "summary") GetOrCreateTelemetrySummary("bad name");
        },
        base::Panic);
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr(c.message));
    EXPECT_THAT(text, HasSubstr("\"name\": \"bad name\", \"error\": "));
  }
  // A refusal leaves nothing registered, which is also why the three kinds can share one bad name.
  EXPECT_FALSE(metrics::DefaultRegistry().Lookup("bad name"));
}

TEST(TelemetryTest, GaugeFuncKeepsTheFirstFunctionAndIgnoresBadNames) {
  CapturedLog log;
  GetOrCreateTelemetryGaugeFunc("tt.func", [] { return 42.0; });
  // The name is taken, so the first function stays and the gather reads 42.
  GetOrCreateTelemetryGaugeFunc("tt.func", [] { return 7.0; });
  GetOrCreateTelemetryGaugeFunc("tt.func bad", [] { return 7.0; });
  // Returns before the registry is touched; a registered empty function would make the gather
  // below fail.
  GetOrCreateTelemetryGaugeFunc("tt.func-empty", nullptr);
  auto [families, err] = metrics::DefaultRegistry().Gather();
  ASSERT_FALSE(err) << err.Text();
  std::string text;
  ASSERT_FALSE(metrics::WriteText(families, text));
  EXPECT_THAT(text, HasSubstr("\ntt:func 42\n"));
  EXPECT_THAT(text, Not(HasSubstr("tt:func_empty")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("PANIC")));
}

TEST(TelemetryTest, ConcurrentCreatorsShareOneCounter) {
  constexpr int kThreads = 8;
  constexpr int kIncs = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      // Asks for the counter anew at each step, so registrations race with one another and with
      // increments. A second counter or a lost step would leave the total below 8 * 1000 = 8000.
      for (int i = 0; i < kIncs; ++i) GetOrCreateTelemetryCounter("tt.race")->Inc(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(RegisteredValue("tt:race"), kThreads * kIncs);
}

}  // namespace
}  // namespace peldor::introspect
