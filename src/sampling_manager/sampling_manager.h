// The sampling manager: executes the realised provider queries on their schedule. Once a second
// it asks the query controller for the query specs due at that second of the minute, executes
// each through a pooled provider proxy with a 45-second limit and posts every result to the stats
// controller. A failed execution is retried with growing waits for up to 600 seconds in all; a
// query the provider no longer knows, or that keeps failing that long, is reported to the query
// controller as broken.
//
// Threads: one scheduler thread reads the ticks and hands every due query to an execution of its
// own at once, on a thread of its own while it runs (an elastic executor: threads start as
// executions do and end when left idle). A query spec is handed out again only once its previous
// sequence is over, so the threads are bounded by the number of query specs, and a slow provider
// holds up only its own queries. A query waiting for its next retry holds no thread: its next
// attempt is an alarm on the clock that hands it back to the executor. An execution whose thread
// the system refuses is logged at error level and goes the way of a failed one, into its retry
// loop. A query spec's executing flag, set by the query controller when it hands the spec out,
// is reset when the query's whole sequence (retries included) is over, so a query never runs
// twice at once. The returned Handle owns the scheduler and the executor: destroying it ends the
// scheduler as the end of the context does and waits for the executions in progress, whose
// contexts end with the manager's. ReadProgress (progress.h) tells what the managers have done.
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
  // The most execution threads at once; 0 means as many as the system gives, as the service has
  // it. A test sets a bound to see an execution whose thread is refused.
  std::size_t MaxThreads = 0;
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

// A missing query controller, provider pool, stats controller, clock or action on panic: logs
// "Error: Bad parameters" at error level and throws base::Panic with that text.
Handle Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::sampling_manager
