/*
 * Runs a one-shot background task that polls for providers, builds acquisition specs from the
 * configured mappings and adds them one at a time. StartAcqSpecSynth checks the config, derives a
 * cancellable context and starts the thread that the Handle owns. The task's sleeps go through
 * wait(), which is where cancellation is noticed. A failure while polling or building ends the
 * process through giveUp(), while a refused spec is just logged.
 */
#include "synthesis/acq_spec_synth.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <tuple>

#include "base/errors/panic.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "synthesis/build_acq_specs.h"
#include "synthesis/json_field.h"
#include "synthesis/logger.h"

namespace peldor::synthesis {
namespace {

using namespace std::chrono_literals;

constexpr base::Duration kProviderPollWait = 5s;

// The run is given up: the message has been logged at error level.
[[noreturn]] void giveUp() {
  // The process is ending: there is nowhere left to report a failed flush.
  std::ignore = Loggers().Logger().Sync();
  // _exit skips the stdio flush and the atexit handlers, so buffered output would be lost without
  // this call.
  std::fflush(nullptr);
  ::_exit(1);
}

class acqSpecSynth {
 public:
  explicit acqSpecSynth(const AcqSpecSynthConfig& config) : config_(config) {}

  void processAcqSpecSynth(const base::Context& ctx) {
    std::vector<ppm::Provider> providers;
    // The budget is tested before the wait: with 3 retries the task waits 5 s and polls three
    // times, then gives up without a fourth wait.
    for (int polls = 0; providers.empty(); ++polls) {
      if (polls == config_.ProviderManagerRetries) {
        Loggers().Logger().Error(
            "Cancelling AcqSpecSynthesis experiment. Did not receive providers in a timely "
            "manner");
        giveUp();
      }
      if (!wait(ctx, kProviderPollWait)) {
        Loggers().Logger().Info("Received cancellation. Bye!");
        return;
      }
      Loggers().Logger().Info("Requesting providers from ProviderManager");
      providers = config_.ProviderManager->GetAll();
      if (providers.empty()) {
        Loggers().Logger().Warn(
            "ProviderManager returned and empty list of providers. Will retry.");
      }
    }
    Loggers().Logger().Debug("Synthesizer mappings",
                             jsonField("mappings", config_.AcqSynthOptions));
    auto [specs, err] = buildAcqSpecs(config_.AcqSynthOptions, providers, *config_.Clock);
    if (err) {
      Loggers().Logger().Error("Error in generating acqSpecs", plogger::Err(err));
      giveUp();
    }
    Loggers().Logger().Debug("AcqSpecs synthesized", plogger::Uint("NoOfAcqSpecs", specs.size()),
                             jsonField("AcqSpecs", specs));
    postAcqSpecs(ctx, specs);
  }

 private:
  void postAcqSpecs(const base::Context& ctx, std::vector<dbs::AcqSpec>& specs) {
    const base::Duration trickle = std::chrono::seconds(config_.TrickleTimeSec);
    for (dbs::AcqSpec& spec : specs) {
      Loggers().Logger().Info("modelsToDbsAcqSpec", jsonField("dbsspec", spec));
      auto [id, err] = config_.AcqSpecMgr->Add(spec);
      if (err) {
        Loggers().Logger().Error("Error inserting AcqSpec into AcqSpecMgr.", plogger::Err(err));
      } else {
        Loggers().Logger().Info("AcqSpec inserted into AcqSpecMgr.", plogger::Int("id", id));
      }
      // The wait also follows a refused spec and the last spec, so n specs take n trickles.
      if (!wait(ctx, trickle)) {
        Loggers().Logger().Info("Received cancellation");
        return;
      }
      Loggers().Logger().Info("Trickling again");
    }
  }

  // False when `ctx` ended first.
  bool wait(const base::Context& ctx, base::Duration d) {
    base::Timer timer(d, *config_.Clock);
    base::Select sel;
    sel.Recv(timer.C());
    if (sel.Wait(ctx).Ended()) {
      timer.Stop();
      return false;
    }
    return true;
  }

  const AcqSpecSynthConfig config_;
};

}  // namespace

struct Handle::State {
  base::CancelFunc end;
  std::jthread task;

  // This body runs before the members are destroyed, so the context has ended by the time the
  // jthread's destructor joins. Without end() the join would last until the run finished by
  // itself.
  ~State() { end(); }
};

// The special members are defaulted here because State is incomplete in the header, where
// unique_ptr could not delete it.
Handle::Handle() = default;
Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
// Assigning over a running handle destroys its old State, which cancels and joins that task.
Handle& Handle::operator=(Handle&&) noexcept = default;

Handle StartAcqSpecSynth(const base::Context& ctx, const AcqSpecSynthConfig& config) {
  if (!config.AcqSpecMgr || !config.ProviderManager || config.Clock == nullptr ||
      config.ProviderManagerRetries <= 0) {
    Loggers().Logger().Error("Error: Bad input");
    throw base::Panic("Error: Bad input");
  }
  auto [taskCtx, end] = base::WithCancel(ctx);
  Handle handle;
  handle.state_ = std::make_unique<Handle::State>();
  handle.state_->end = end;
  // The lambda owns copies of the config and the context, so the caller's may go away; the clock
  // is still held by pointer.
  handle.state_->task = std::jthread(
      [synth = acqSpecSynth(config), ctx = taskCtx]() mutable { synth.processAcqSpecSynth(ctx); });
  return handle;
}

}  // namespace peldor::synthesis
