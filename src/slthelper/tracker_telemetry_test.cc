// The twelve tracker metrics, registered per entity type under the registry's form of their names.
#include "slthelper/tracker_telemetry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/metrics/registry.h"

namespace peldor::slthelper {
namespace {

namespace metrics = base::metrics;

// Every counter's value and every summary's sample count, by registry name.
std::map<std::string, double> Values() {
  std::map<std::string, double> out;
  auto [families, err] = metrics::DefaultRegistry().Gather();
  EXPECT_FALSE(err) << err.Text();
  for (const metrics::MetricFamily& f : families) {
    for (const metrics::Metric& m : f.metrics) {
      if (m.counter) out[f.name] = *m.counter;
      if (m.summary) out[f.name] = static_cast<double>(m.summary->sample_count);
    }
  }
  return out;
}

TEST(TrackerTelemetryTest, EachOperationMovesItsMetricOfItsEntityType) {
  std::shared_ptr<telemetry> vm = newTelemetry("VM");
  std::shared_ptr<telemetry> again = newTelemetry("VM");
  std::shared_ptr<telemetry> dvs = newTelemetry("DVS");
  const std::map<std::string, double> before = Values();

  vm->droppedEventsInc(7);
  vm->eventChanOverflowInc();
  vm->getEventsErrorInc();
  vm->readNextEventsCtxCanceledInc();
  vm->readNextEventsErrorInc();
  vm->readNextEventsInc();
  vm->trackerEventsUpdate(3);
  vm->sltEventsUpdate(4);
  vm->waitForUpdatesCtxCanceledInc();
  vm->waitForUpdatesErrorInc();
  vm->waitForUpdatesInc();
  again->waitForUpdatesInc();
  vm->wrongEventsInc();
  dvs->wrongEventsInc();

  const std::map<std::string, double> after = Values();
  const std::pair<const char*, double> moved[] = {
      {"slthelper:entityTracker:VM:dropped_events_count", 7},
      {"slthelper:entityTracker:VM:event_channel_overflow_count", 1},
      {"slthelper:entityTracker:VM:get_events_error_count", 1},
      {"slthelper:entityTracker:VM:read_next_events_ctx_canceled_count", 1},
      {"slthelper:entityTracker:VM:read_next_events_error_count", 1},
      {"slthelper:entityTracker:VM:read_next_events_count", 1},
      {"slthelper:entityTracker:VM:tracker_events_summary", 1},
      {"slthelper:entityTracker:VM:slt_events_summary", 1},
      {"slthelper:entityTracker:VM:wait_for_updates_ctx_canceled_count", 1},
      {"slthelper:entityTracker:VM:wait_for_updates_error_count", 1},
      {"slthelper:entityTracker:VM:wait_for_updates_count", 2},
      {"slthelper:entityTracker:VM:wrong_events_count", 1},
      {"slthelper:entityTracker:DVS:wrong_events_count", 1},
  };
  for (const auto& [name, delta] : moved) {
    ASSERT_TRUE(after.contains(name)) << name;
    double was = before.contains(name) ? before.at(name) : 0;
    EXPECT_EQ(after.at(name) - was, delta) << name;
  }
}

}  // namespace
}  // namespace peldor::slthelper
