// The twelve tracker metrics, registered per entity type under the registry's form of their names.
#include "slthelper/tracker_telemetry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "slthelper/telemetry_test_util.h"

namespace peldor::slthelper {
namespace {

TEST(TrackerTelemetryTest, EachOperationMovesItsMetricOfItsEntityType) {
  std::shared_ptr<telemetry> vm = newTelemetry("VM");
  // A second object of the same type shows that both feed one metric: each adds 1 to the wait
  // count, hence the 2 expected below.
  std::shared_ptr<telemetry> again = newTelemetry("VM");
  // Another type shows that metrics are kept apart: one wrong event on each gives 1 and 1, where a
  // shared metric would give 2.
  std::shared_ptr<telemetry> dvs = newTelemetry("DVS");
  // Read before the first operation, so the differences leave out what other tests in the process
  // had already added.
  const std::map<std::string, double> before = RegistryValues();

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

  const std::map<std::string, double> after = RegistryValues();
  // The registry's names have ":" for "." and "_" for "-". The dropped events move by the 7 given,
  // while both summaries move by 1, because their sample counts are compared and not the observed
  // 3 and 4.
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
    // Moved takes a missing name as 0, so this check tells an unregistered name from a wrong
    // count.
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(Moved(before, after, name), delta) << name;
  }
}

}  // namespace
}  // namespace peldor::slthelper
