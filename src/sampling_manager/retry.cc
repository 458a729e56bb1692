// The retry loop of a failed execution: paced by a periodic timer of 5 seconds whose period
// doubles from the second retry on, given up when the executions and waits reach 600 seconds or
// the period does. Between attempts the loop waits parked on the clock, holding no worker.
#include <chrono>
#include <utility>

#include "plogger/field.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/sampler.h"

namespace peldor::sampling_manager {
namespace {

using namespace std::chrono_literals;

constexpr base::Duration kRetryPeriod = 5s;
constexpr base::Duration kRetryLimit = 600s;

}  // namespace

retryState::retryState(sampMgr& m, specPtr s, base::Duration firstDuration)
    : mgr(m),
      spec(std::move(s)),
      total(firstDuration),
      period(kRetryPeriod),
      lastTick(m.clock_.Now()) {
  const int64_t outstanding = mgr.outstandingRetries_.fetch_add(1) + 1;
  Loggers().Logger().Warn("OutstandingRetry", plogger::Int("Increment", outstanding));
}

retryState::~retryState() {
  const int64_t outstanding = mgr.outstandingRetries_.fetch_sub(1) - 1;
  Loggers().Logger().Warn("OutstandingRetry", plogger::Int("Decrement", outstanding));
  spec->ResetExecuting();
}

void sampMgr::executeQueryRetryLogic(retryPtr state) {
  const auto& logger = Loggers().Logger();
  for (;;) {
    if (ctx_.IsDone()) {
      logger.Info("Context cancelled");
      return;
    }
    // The next tick of the pacing timer; one that fell during the last execution is served at
    // once, as a ticker keeps one tick for its reader.
    const base::Time now = clock_.Now();
    const base::Time next = state->lastTick + state->period;
    if (next > now) {
      if (!park(state, next - now)) logger.Info("Context cancelled");
      return;
    }
    state->lastTick = next + ((now - next) / state->period) * state->period;

    const executionOutcome outcome = executeQueryAndPostResult(*state->spec);
    if (!outcome.retry) {
      logger.Debug("Retry ExecuteQuery Complete",
                   plogger::String("query-spec", state->spec->String()));
      return;
    }
    ++state->count;
    state->total += state->period + outcome.duration;
    logger.Debug("Retry stats", plogger::String("query-spec", state->spec->String()),
                 plogger::Int("count", state->count),
                 plogger::Duration("retry-duration", state->total));
    if (state->total >= kRetryLimit) {
      giveUp(*state);
      return;
    }
    if (state->count >= 2) {
      state->period *= 2;
      if (state->period >= kRetryLimit) {
        giveUp(*state);
        return;
      }
      state->lastTick = clock_.Now();
    }
  }
}

void sampMgr::giveUp(const retryState& state) {
  telemetry_.queriesExceedingTTL->Inc(1);
  notifyToQueryController(*state.spec);
}

bool sampMgr::park(retryPtr state, base::Duration delay) {
  std::lock_guard lock(parkedMu_);
  if (stopping_) return false;
  const uint64_t id = nextParkID_++;
  state->alarm = clock_.AfterFunc(delay, [w = wakeups_, id] { w->Push(id); });
  parked_.emplace(id, std::move(state));
  return true;
}

// On the scheduler thread: hands the loops whose alarm has rung back to the executor.
void sampMgr::resumeWoken() {
  for (uint64_t id : wakeups_->Take()) {
    retryPtr state;
    {
      std::lock_guard lock(parkedMu_);
      auto it = parked_.find(id);
      if (it == parked_.end()) continue;
      state = std::move(it->second);
      parked_.erase(it);
    }
    state->alarm.reset();
    submitRetry(std::move(state));
  }
}

void sampMgr::submitRetry(retryPtr state) {
  const specPtr spec = state->spec;
  telemetry_.executionsInProgress->Inc(1);
  if (submitInProgress([this, state]() mutable { executeQueryRetryLogic(std::move(state)); })) {
    return;
  }
  // The refused task is gone with its state: the loop ends here, its flag reset.
  telemetry_.executionsRefused->Inc(1);
  Loggers().Logger().Error("No worker free for a query's retry; it waits for its next due second",
                           plogger::String("query-spec", spec->String()));
}

// On the scheduler thread once the context has ended: ends every parked loop; a loop that parks
// later ends at once.
void sampMgr::cancelParked() {
  std::map<uint64_t, retryPtr> parked;
  {
    std::lock_guard lock(parkedMu_);
    stopping_ = true;
    parked.swap(parked_);
  }
  for (auto& [id, state] : parked) {
    state->alarm->Stop();
    Loggers().Logger().Info("Context cancelled");
  }
}

}  // namespace peldor::sampling_manager
