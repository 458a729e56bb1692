/*
 * Checks the telemetry log through the text that reaches a captured log. The task runs on a fake
 * clock but writes its dumps on its own thread, so its test polls for them in real time; the other
 * tests dump directly on their own thread. The registry and the dump counter outlive each test, so
 * dump counts are compared with one another or matched as digits, not as fixed numbers.
 */
#include "introspect/telemetry_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "base/metrics/histogram.h"
#include "base/metrics/registry.h"
#include "introspect/telemetry.h"
#include "introspect/test_log.h"

namespace peldor::introspect {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// Waits (in real time, without asserting on it) until the log holds `needle`.
bool WaitForLog(const CapturedLog& log, const std::string& needle) {
  // Gives up after 2000 waits of 5 ms, about 10 seconds.
  for (int i = 0; i < 2000; ++i) {
    if (log.Text().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(TelemetryLogPeriodTest, OneSecondOrMoreElseSixty) {
  struct Case {
    int sec;
    base::Duration want;
  } cases[] = {{-5, 60s}, {0, 60s}, {1, 1s}, {5, 5s}, {3600, 3600s}};
  for (const Case& c : cases) EXPECT_EQ(TelemetryLogPeriod(c.sec), c.want) << c.sec;
}

class TelemetryTaskTest : public ::testing::TestWithParam<int> {};

TEST_P(TelemetryTaskTest, DumpsOnePeriodAfterStart) {
  const int sec = GetParam();
  CapturedLog log;
  base::FakeClock clock;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Declared after `clock`, which the task holds by reference, so that the task is joined before
  // the clock is destroyed.
  TelemetryLog task = Start(ctx, sec, clock);
  // The ticker is made on the task's thread, perhaps after Start has returned. Advancing the clock
  // before it exists would leave the first tick another whole period away.
  clock.BlockUntilPending(1);
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("introspection-counter")));
  clock.Advance(TelemetryLogPeriod(sec));
  EXPECT_TRUE(WaitForLog(log, "\"name\": \"introspect:zap_emit_count\", \"count\": "));
  const std::string text = log.Text();
  EXPECT_THAT(text,
              ContainsRegex("INFO[^\t]*\t[^\t]*\tintrospection-counter\t\\{\"Peldor\": \"MVP\", "
                            "\"name\": \"introspect:zap_emit_count\", \"count\": [0-9]+\\}"));
  cancel();
  EXPECT_TRUE(task.Done().Wait());
}

// The parameter is the frequency in seconds; 0 falls back to the 60-second period.
INSTANTIATE_TEST_SUITE_P(Periods, TelemetryTaskTest, ::testing::Values(1, 0));

TEST(TelemetryLogTest, EachDumpCountsItself) {
  CapturedLog log;
  // If no dump came before, the counter would otherwise be created only after the first snapshot,
  // and that dump would have no count to compare.
  GetOrCreateTelemetryCounter("introspect.zap-emit-count");
  LogTelemetryOnce();
  LogTelemetryOnce();
  const std::string text = log.Text();
  std::regex re("\"name\": \"introspect:zap_emit_count\", \"count\": ([0-9]+)");
  std::vector<int> counts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    counts.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1], counts[0] + 1);
}

TEST(TelemetryLogTest, RecordLayoutsPerKind) {
  auto s = GetOrCreateTelemetrySummary("dump.summary");
  // The expected quantiles follow from the ranks: 0.5 * 4 = 2 is the second value, 0.75 * 4 = 3
  // the third, and 0.95 * 4 = 3.8 goes up to the fourth.
  for (int i = 1; i <= 4; ++i) s->Update(i);
  GetOrCreateTelemetrySummary("dump.empty-summary");
  GetOrCreateTelemetryGauge("dump.gauge")->Update(1.5);
  GetOrCreateTelemetryGaugeFunc("dump.func", [] { return 2.0; });
  auto h = std::make_shared<base::metrics::Histogram>(
      base::metrics::HistogramOpts{.name = "dump:histogram", .help = "", .buckets = {0.5, 10}});
  base::metrics::DefaultRegistry().MustRegister(h);
  // 3 is above 0.5 and below 10, so the cumulative counts are 0 and 1.
  h->Observe(3);

  CapturedLog log;
  LogTelemetryOnce();
  const std::string text = log.Text();
  EXPECT_THAT(text, HasSubstr("\tintrospection-summary\t{\"Peldor\": \"MVP\", \"name\": "
                              "\"dump:summary\", \"count\": 4, \"sum\": 10, \"min\": 1, "
                              "\"max\": 4, \"median\": 2, \"p75\": 3, \"p95\": 4, \"p99\": 4, "
                              "\"p99.9\": 4}"));
  // The match stops before the quantile fields, which read NaN for an empty window.
  EXPECT_THAT(text, HasSubstr("\"name\": \"dump:empty_summary\", \"count\": 0, \"sum\": 0, "));
  EXPECT_THAT(text, HasSubstr("\tintrospection-gauge\t{\"Peldor\": \"MVP\", \"name\": "
                              "\"dump:gauge\", \"value\": 1.5}"));
  EXPECT_THAT(text, HasSubstr("\"name\": \"dump:func\", \"value\": 2}"));
  EXPECT_THAT(text, HasSubstr("\tintrospection-histogram\t{\"Peldor\": \"MVP\", \"name\": "
                              "\"dump:histogram\", \"count\": 1, \"sum\": 3, "
                              "\"buckets\": {\"0.5\":0,\"10\":1}}"));
}

}  // namespace
}  // namespace peldor::introspect
