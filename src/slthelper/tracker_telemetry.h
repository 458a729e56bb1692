// The metrics of an entity tracker, named "slthelper.entityTracker." followed by the entity type,
// a dot and the metric; trackers of one entity type share them. Counters move by one unless a
// count is given; summaries observe lengths.
//
// Threads: every operation is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "introspect/telemetry.h"

namespace peldor::slthelper {

class telemetry {
 public:
  virtual ~telemetry() = default;
  // A batch of `n` events dropped on a full queue.
  virtual void droppedEventsInc(std::int64_t n) = 0;
  virtual void eventChanOverflowInc() = 0;
  // A pass ended with an error.
  virtual void getEventsErrorInc() = 0;
  virtual void readNextEventsCtxCanceledInc() = 0;
  virtual void readNextEventsErrorInc() = 0;
  virtual void readNextEventsInc() = 0;
  // A batch of `n` events accepted by the queue.
  virtual void trackerEventsUpdate(std::int64_t n) = 0;
  // A page of `n` server events read.
  virtual void sltEventsUpdate(std::int64_t n) = 0;
  virtual void waitForUpdatesCtxCanceledInc() = 0;
  virtual void waitForUpdatesErrorInc() = 0;
  virtual void waitForUpdatesInc() = 0;
  // An event that failed conversion.
  virtual void wrongEventsInc() = 0;
};

// The metrics of `entityType` ("HOST", "VM" or "DVS"), created on first use.
std::shared_ptr<telemetry> newTelemetry(std::string_view entityType);

}  // namespace peldor::slthelper
