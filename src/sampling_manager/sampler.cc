#include "sampling_manager/sampler.h"

#include <chrono>
#include <optional>
#include <utility>

#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "sampling_manager/logger.h"
#include "util/recoverable/task_hook.h"

namespace peldor::sampling_manager {

using namespace std::chrono_literals;

sampMgr::sampMgr(const base::Context& ctx, const Configuration& config)
    : config_(config),
      clock_(*config.Clock),
      executor_({.workers = config.Workers,
                 .queue_capacity = config.QueueCapacity,
                 .recover = util::recoverable::TaskHook(config.ActionOnPanic),
                 .name = "sampling manager"}) {
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
  scheduler_ = std::jthread([this] { schedule(); });
}

sampMgr::~sampMgr() {
  cancel_();
  scheduler_.join();
  // What is still queued runs with the ended context: each execution fails at once and its
  // retry loop, if it starts one, ends with the context, so every flag is reset.
  executor_.Shutdown(base::ShutdownMode::kDrain);
}

void sampMgr::schedule() {
  const auto step = util::recoverable::Func1<base::Time>([this](base::Time t) { onTick(t); },
                                                         config_.ActionOnPanic);
  base::Ticker ticker(1s, clock_);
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
  Loggers().Logger().Info("SamplingManager Process", plogger::String("Status", "Shutting Down"),
                          plogger::String("Reason", "Context Cancellation received"));
  ticker.Stop();
  cancelParked();
  Loggers().Logger().Info("SamplingManager process", plogger::String("Status", "Shutdown"));
}

void sampMgr::onTick(base::Time tick) {
  const int64_t offset = base::UnixSeconds(tick) % 60;
  executeQueries(config_.QueryCntlr->GetQuerySpecsAtOffset(offset));
}

void sampMgr::executeQueries(std::vector<specPtr> specs) {
  if (!specs.empty()) {
    Loggers().Logger().Debug("No. of queries to execute",
                             plogger::Int("Length", static_cast<int64_t>(specs.size())));
  }
  telemetry_.queriesToExecute->Update(static_cast<double>(specs.size()));
  for (specPtr& spec : specs) {
    const specPtr refused = spec;
    if (executor_.TrySubmit([this, spec = std::move(spec)] { doWorkRoutine(spec); })) continue;
    telemetry_.executionsRefused->Inc(1);
    Loggers().Logger().Error("No worker free for a due query; it waits for its next due second",
                             plogger::String("query-spec", refused->String()));
    refused->ResetExecuting();
  }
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
