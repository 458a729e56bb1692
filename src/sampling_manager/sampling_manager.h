// The sampling manager: executes the realised provider queries on their schedule. Once a second
// it asks the query controller for the query specs due at that second of the minute, executes
// each through a pooled provider proxy with a 45-second limit and posts every result to the stats
// controller. A failed execution is retried with growing waits for up to 600 seconds in all; a
// query the provider no longer knows, or that keeps failing that long, is reported to the query
// controller as broken.
//
// Threads: one scheduler thread reads the ticks; executions run on a bounded executor of
// `Workers` threads. A query waiting for its next retry holds no worker: its next attempt is an
// alarm on the clock that hands it back to the executor, so queries in retry never keep due ones
// waiting. A query spec's executing flag, set by the query controller when it hands the spec out,
// is reset when the query's whole sequence (retries included) is over, so a query never runs
// twice at once. The returned Handle owns the scheduler and the executor: destroying it ends the
// scheduler as the end of the context does and waits for the executions in progress, whose
// contexts end with the manager's.
#pragma once

#include <cstddef>
#include <memory>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "propool/propool.h"
#include "qcontroller/qcontroller.h"
#include "stats_controller/stats_controller.h"
#include "util/recoverable/recoverable.h"

namespace peldor::sampling_manager {

struct Configuration {
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::shared_ptr<qcontroller::Interface> QueryCntlr{};
  std::shared_ptr<propool::ProviderProxyPool> ProPool{};
  std::shared_ptr<stats_controller::Interface> StatsCntlr{};
  // Reads the ticks, the execution times and the retry waits; must outlive the Handle.
  base::Clock* Clock = &base::SystemClock();
  // Executions at once; each holds its worker for up to the 45-second limit.
  std::size_t Workers = 64;
  // Executions waiting for a worker; a due query that finds the queue full is skipped until its
  // next due second (logged and counted).
  std::size_t QueueCapacity = 10000;
};

// Owns the scheduler and the executor; empty when default-made.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;

  struct State;

 private:
  friend Handle Start(const base::Context& ctx, const Configuration& config);
  std::unique_ptr<State> state_;
};

// A missing query controller, provider pool, stats controller, clock or action on panic, or no
// worker: logs "Error: Bad parameters" at error level and throws base::Panic with that text.
Handle Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::sampling_manager
