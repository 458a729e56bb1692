// The manager behind Handle: the scheduler thread, the elastic executor of query executions and
// the retry loops parked on the clock. Internal to the package.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/elastic_executor.h"
#include "qcontroller/query_spec.h"
#include "sampling_manager/sampling_manager.h"
#include "sampling_manager/telemetry.h"

namespace peldor::sampling_manager {

class sampMgr;
using specPtr = std::shared_ptr<const qcontroller::QuerySpec>;

// One query's retry loop in progress. Its end, whichever way it comes (and whoever drops it
// last), counts the loop out and resets the spec's executing flag.
struct retryState {
  retryState(sampMgr& mgr, specPtr spec, base::Duration firstDuration);
  ~retryState();
  retryState(const retryState&) = delete;
  retryState& operator=(const retryState&) = delete;

  sampMgr& mgr;
  const specPtr spec;
  // The executions' durations and the pacing periods so far.
  base::Duration total;
  int count = 0;
  // The pacing timer: ticks every `period` after `lastTick`, the tick served last (or the
  // timer's start).
  base::Duration period;
  base::Time lastTick;
  // Set while the loop waits for its next tick.
  std::shared_ptr<base::Alarm> alarm;
};
using retryPtr = std::shared_ptr<retryState>;

// Retry loops whose alarm has rung, for the scheduler to hand back to the executor. Shared with
// the alarms, so a late alarm never reaches a manager that has gone.
struct wakeups {
  std::mutex mu;
  std::vector<uint64_t> due;  // guarded by mu
  base::Chan<std::monostate> signal{1};

  void Push(uint64_t id) {
    {
      std::lock_guard lock(mu);
      due.push_back(id);
    }
    std::ignore = signal.TrySend({});  // full: a signal is already pending
  }
  std::vector<uint64_t> Take() {
    std::lock_guard lock(mu);
    return std::exchange(due, {});
  }
};

class sampMgr {
 public:
  sampMgr(const base::Context& ctx, const Configuration& config);
  ~sampMgr();
  sampMgr(const sampMgr&) = delete;
  sampMgr& operator=(const sampMgr&) = delete;

 private:
  friend struct retryState;

  // The execution's duration and whether it asks for a retry.
  struct executionOutcome {
    base::Duration duration{};
    bool retry = false;
  };

  void schedule();
  void runTicks();
  // Executes the offsets of the seconds due up to the tick's, in order.
  void onTick(base::Time tick);
  void executeQueries(std::vector<specPtr> specs);
  // Starts `work` at once as an execution in progress, which the caller has counted already; the
  // count falls when the work ends. When its thread is refused the work is dropped and the error
  // returned: the count is then the caller's to lower, once it has counted the outcome.
  base::Error runInProgress(base::Task work);
  // A first execution whose thread was refused: a failed execution, retried.
  void executionNotStarted(const specPtr& spec, const base::Error& err);
  void doWorkRoutine(const specPtr& spec);
  executionOutcome executeQueryAndPostResult(const qcontroller::QuerySpec& spec);
  void notifyToQueryController(const qcontroller::QuerySpec& spec);

  // The retry loop from its step 3 on; returns when the loop has ended or parked.
  void executeQueryRetryLogic(retryPtr state);
  // Serves the pacing timer's tick when it has fallen: false when it is still to come.
  bool takeTick(retryState& state);
  // Counts a failed attempt of the loop and paces the next: false when the loop gave up.
  bool retryFailed(retryState& state, base::Duration duration);
  void giveUp(const retryState& state);
  // Waits `delay` on the clock without a thread; false when the manager is stopping.
  bool park(retryPtr state, base::Duration delay);
  void resumeWoken();
  void cancelParked();
  void submitRetry(retryPtr state);

  const Configuration config_;
  base::Clock& clock_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  telemetry telemetry_;
  std::atomic<int64_t> outstandingRetries_{0};
  // The last second whose offset was executed; the scheduler thread's own.
  std::optional<int64_t> lastSecond_;

  std::mutex parkedMu_;
  bool stopping_ = false;                // guarded by parkedMu_
  uint64_t nextParkID_ = 0;              // guarded by parkedMu_
  std::map<uint64_t, retryPtr> parked_;  // guarded by parkedMu_
  std::shared_ptr<wakeups> wakeups_ = std::make_shared<wakeups>();

  base::ElasticExecutor executions_;
  std::jthread scheduler_;  // last: joined before what it uses goes
};

}  // namespace peldor::sampling_manager
