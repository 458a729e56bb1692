// The retry loop of a failed execution: paced by a periodic timer of 5 seconds whose period
// doubles from the second retry on, given up when the executions and waits reach 600 seconds or
// the period does. Between attempts the loop waits parked on the clock, holding no thread.
#include <chrono>
#include <utility>

#include "plogger/field.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/progress.h"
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
    if (!takeTick(*state)) {
      if (!park(state, state->lastTick + state->period - clock_.Now())) {
        logger.Info("Context cancelled");
      }
      return;
    }
    const executionOutcome outcome = executeQueryAndPostResult(*state->spec);
    if (!outcome.retry) {
      logger.Debug("Retry ExecuteQuery Complete",
                   plogger::String("query-spec", state->spec->String()));
      return;
    }
    if (!retryFailed(*state, outcome.duration)) return;
  }
}

bool sampMgr::takeTick(retryState& state) {
  // One that fell during the last execution is served at once, as a ticker keeps one tick for its
  // reader.
  const base::Time now = clock_.Now();
  const base::Time next = state.lastTick + state.period;
  if (next > now) return false;
  state.lastTick = next + ((now - next) / state.period) * state.period;
  return true;
}

bool sampMgr::retryFailed(retryState& state, base::Duration duration) {
  ++state.count;
  state.total += state.period + duration;
  Loggers().Logger().Debug("Retry stats", plogger::String("query-spec", state.spec->String()),
                           plogger::Int("count", state.count),
                           plogger::Duration("retry-duration", state.total));
  if (state.total >= kRetryLimit) {
    giveUp(state);
    return false;
  }
  if (state.count >= 2) {
    state.period *= 2;
    if (state.period >= kRetryLimit) {
      giveUp(state);
      return false;
    }
    state.lastTick = clock_.Now();
  }
  return true;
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
  progress::ExecutionsStarted(1);
  base::Error err =
      runInProgress([this, state]() mutable { executeQueryRetryLogic(std::move(state)); });
  if (!err) return;
  // The attempt whose thread was refused failed: the loop counts it and paces the next.
  Loggers().Logger().Error("Query Failed, retry again",
                           plogger::String("query-spec", state->spec->String()), plogger::Err(err));
  if (takeTick(*state) && !retryFailed(*state, base::Duration{})) {
    progress::ExecutionEnded();
    return;
  }
  executeQueryRetryLogic(std::move(state));
  progress::ExecutionEnded();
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
