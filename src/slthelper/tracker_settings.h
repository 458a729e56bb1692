// The periods and time-outs of an entity tracker's passes, with their usual values; tests shorten
// them or move a fake clock. Every wait of a tracker is measured on `clock`.
#pragma once

#include <chrono>

#include "base/clock/clock.h"

namespace peldor::slthelper {

struct trackerSettings {
  // Before every pass but the first.
  base::Duration passDelay = std::chrono::seconds(10);
  // Before a WaitForUpdatesEx is tried again after a failure.
  base::Duration waitRetryDelay = std::chrono::seconds(10);
  // Before a ReadNextEvents is tried again after a failure.
  base::Duration readRetryDelay = std::chrono::seconds(5);
  // For each call that creates a collector or the filter.
  base::Duration createTimeout = std::chrono::seconds(30);
  // For one ReadNextEvents, and for cancelling a wait.
  base::Duration readTimeout = std::chrono::seconds(60);
  // For one WaitForUpdatesEx.
  base::Duration pcWaitForUpdatesTimeout = std::chrono::seconds(1200);
  base::Clock* clock = &base::SystemClock();
};

}  // namespace peldor::slthelper
