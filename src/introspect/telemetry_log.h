// The telemetry log task: every period it writes each metric of the registry as one info record
// on the package logger (the telemetry log), then counts the dump in
// "introspect.zap-emit-count".
//
// Records: "introspection-counter" {name, count}, "introspection-gauge" {name, value} (gauges
// and gauge functions), "introspection-histogram" {name, count, sum, buckets} and
// "introspection-summary" {name, count, sum, min, max, median, p75, p95, p99, p99.9}, where min
// and max are the quantiles 0 and 1 and a quantile the summary lacks is written as 0.
#pragma once

#include <thread>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"

namespace peldor::introspect {

inline constexpr base::Duration kDefaultLogPeriod = std::chrono::seconds(60);

// `logFrequencySec` seconds when it is 1 or more, else 60 seconds.
base::Duration TelemetryLogPeriod(int logFrequencySec);

// Writes one dump of every metric now (what each tick of the task does, the count included).
void LogTelemetryOnce();

// The running task, owned by whoever started it: its done signal closes when the task has ended,
// and dropping the record ends the task (as the end of its context does) and joins it.
class TelemetryLog {
 public:
  const base::DoneSignal& Done() const { return done_; }

 private:
  friend TelemetryLog Start(const base::Context& ctx, int logFrequencySec, base::Clock& clock);
  base::DoneSignal done_;
  std::jthread thread_;
};

// Starts the task; the first dump comes one period after the start and the task ends with
// `ctx`. `clock` must outlive the task.
TelemetryLog Start(const base::Context& ctx, int logFrequencySec,
                   base::Clock& clock = base::SystemClock());

}  // namespace peldor::introspect
