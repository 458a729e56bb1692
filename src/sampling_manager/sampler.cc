#include "sampling_manager/sampler.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/progress.h"
#include "util/recoverable/task_hook.h"

namespace peldor::sampling_manager {

using namespace std::chrono_literals;

sampMgr::sampMgr(const base::Context& ctx, const Configuration& config)
    : config_(config),
      clock_(*config.Clock),
      executions_({.recover = util::recoverable::TaskHook(config.ActionOnPanic),
                   .name = "sampling manager",
                   .max_threads = config.MaxThreads}) {
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
  scheduler_ = std::jthread([this] { schedule(); });
}

sampMgr::~sampMgr() {
  cancel_();
  scheduler_.join();
  // The executions in progress see their contexts end: each fails at once and its retry loop,
  // if it starts one, ends with the context, so every flag is reset.
  executions_.Shutdown();
}

namespace {

// Held by an execution while it runs, so the executions in progress fall however it ends, a panic
// included.
class inProgressMark {
 public:
  inProgressMark() = default;
  ~inProgressMark() { progress::ExecutionEnded(); }
  inProgressMark(const inProgressMark&) = delete;
  inProgressMark& operator=(const inProgressMark&) = delete;
};

// The wait from `now` to the start of the next second of the wall clock.
base::Duration untilNextSecond(base::Time now) {
  const base::Time second = std::chrono::floor<std::chrono::seconds>(now);
  return second + 1s - now;
}

}  // namespace

void sampMgr::schedule() {
  // The ticks fall at the start of each second of the wall clock, so a query runs early in the
  // second it is due, the second its provider stamps the answer with.
  if (base::Sleep(ctx_, untilNextSecond(clock_.Now()), clock_)) runTicks();
  Loggers().Logger().Info("SamplingManager Process", plogger::String("Status", "Shutting Down"),
                          plogger::String("Reason", "Context Cancellation received"));
  cancelParked();
  Loggers().Logger().Info("SamplingManager process", plogger::String("Status", "Shutdown"));
}

void sampMgr::runTicks() {
  const auto step = util::recoverable::Func1<base::Time>([this](base::Time t) { onTick(t); },
                                                         config_.ActionOnPanic);
  base::Ticker ticker(1s, clock_);
  step(clock_.Now());
  std::optional<base::Time> tick;
  base::Select sel;
  const int kTick = sel.Recv(ticker.C(), &tick);
  sel.Recv(wakeups_->signal);
  for (;;) {
    const base::SelectResult r = sel.Wait(ctx_);
    if (r.Ended()) break;
    if (r.index == kTick) {
      step(*tick);
    } else {
      resumeWoken();
    }
  }
}

void sampMgr::onTick(base::Time tick) {
  const int64_t second = base::UnixSeconds(tick);
  int64_t from = second;
  if (lastSecond_) {
    const int64_t gap = second - *lastSecond_;
    if (gap == 0) return;
    // A tick that came late, or in place of ticks dropped while this thread was busy, brings
    // the seconds since the last one handled, each offset at most once. A wall clock set back
    // starts again at the tick's second.
    if (gap > 0) from = std::max(*lastSecond_ + 1, second - 59);
  }
  lastSecond_ = second;
  for (int64_t s = from; s <= second; ++s) {
    executeQueries(config_.QueryCntlr->GetQuerySpecsAtOffset(s % 60));
    progress::SecondHandled(s);
  }
}

void sampMgr::executeQueries(std::vector<specPtr> specs) {
  if (!specs.empty()) {
    Loggers().Logger().Debug("No. of queries to execute",
                             plogger::Int("Length", static_cast<int64_t>(specs.size())));
  }
  progress::ExecutionsStarted(static_cast<int64_t>(specs.size()));
  telemetry_.queriesToExecute->Update(static_cast<double>(specs.size()));
  for (const specPtr& spec : specs) {
    if (base::Error err = runInProgress([this, spec] { doWorkRoutine(spec); })) {
      executionNotStarted(spec, err);
    }
  }
}

base::Error sampMgr::runInProgress(base::Task work) {
  return executions_.Run([work = std::move(work)]() mutable {
    const inProgressMark running;
    work();
  });
}

void sampMgr::executionNotStarted(const specPtr& spec, const base::Error& err) {
  Loggers().Logger().Error("Query Failed, retry again",
                           plogger::String("query-spec", spec->String()), plogger::Err(err));
  telemetry_.queriesRetry->Inc(1);
  // Its first attempt is a pacing period away: the loop parks at once, on this thread.
  executeQueryRetryLogic(std::make_shared<retryState>(*this, spec, base::Duration{}));
  progress::ExecutionEnded();
}

void sampMgr::doWorkRoutine(const specPtr& spec) {
  // Resets the flag on every way out but the hand-over to the retry loop, whose end resets it.
  struct flagReset {
    const specPtr* spec;
    ~flagReset() {
      if (spec) (*spec)->ResetExecuting();
    }
  } reset{&spec};
  const executionOutcome outcome = executeQueryAndPostResult(*spec);
  if (!outcome.retry) return;
  telemetry_.queriesRetry->Inc(1);
  auto state = std::make_shared<retryState>(*this, spec, outcome.duration);
  reset.spec = nullptr;
  executeQueryRetryLogic(std::move(state));
}

}  // namespace peldor::sampling_manager
