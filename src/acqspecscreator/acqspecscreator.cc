/*
 * Starts and stops the creator's background work. StartAcquisitionSpecsSythesis checks the
 * environment, then the configuration, and loads the templates before it launches a thread, so a
 * bad file or a missing member stops start-up with nothing running. Threads, cancel functions and
 * creator live in one heap-allocated Handle::State, which keeps its address when the Handle moves.
 * Refresh requests reach the periodic thread through a single process-wide channel, so the
 * signalling function needs no handle.
 */
#include "acqspecscreator/acqspecscreator.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <variant>

#include "acqspecscreator/logger.h"
#include "acqspecscreator/providers_sync.h"
#include "base/sync/chan.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "util/syscall_error.h"

namespace peldor::acqspecscreator {
namespace {

constexpr const char* kAcqSpecsFile = "resources/acqspecs/acqspecs.json";
constexpr const char* kSltsaAcqSpecsFile = "resources/acqspecs/sltsaacqspecs.json";
constexpr base::Duration kDefaultPeriod = std::chrono::seconds(120);

// The creator's refresh requests: one pending request at most.
const base::Chan<std::monostate>& providersRefreshChan() {
  // Allocated once and never deleted, so a signal sent while the process exits still finds the
  // channel. A request sent before the creator runs stays in the buffer and triggers its first
  // pass without waiting for the period.
  static const base::Chan<std::monostate>* const ch = new base::Chan<std::monostate>(1);
  return *ch;
}

std::shared_ptr<AcqSpecGetterInterface> getterFromFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Loggers().Logger().Panic("Unable to read acquisition specs json file",
                             plogger::String("file_path", path),
                             plogger::Err(util::SyscallError(std::string("open ") + path, errno)));
  }
  return NewAcqSpecsGetterFromFile(in);
}

}  // namespace

HandleSltsaAcqSpecsFunc funcHandleSltsaAcqSpecs = sltsa::HandleSltsaAcqSpecs;

struct Handle::State {
  base::DoneSignal shutdown;
  // Both start as no-ops because a handle can exist without tasks or without an appliance client,
  // and the destructor calls them regardless.
  base::CancelFunc endTasks = [] {};
  base::CancelFunc endDeletions = [] {};
  std::unique_ptr<acquisitionSpecsSythesis> creator;
  // Declared last: joined first, before what they use goes.
  std::jthread appliance;
  std::jthread periodic;

  // Runs before the members are destroyed, so both contexts have ended by the time the jthreads
  // join. The tasks take no stop token; without these calls the joins could wait forever.
  ~State() {
    endTasks();
    endDeletions();
  }
};

Handle::Handle() = default;
// Defined here because State is complete only in this file.
Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
Handle& Handle::operator=(Handle&&) noexcept = default;

base::DoneSignal Handle::Shutdown() const {
  if (state_) return state_->shutdown;
  base::DoneSignal closed;
  closed.Close();
  return closed;
}

void Handle::EndDeletions() const {
  if (state_) state_->endDeletions();
}

Handle StartAcquisitionSpecsSythesis(const base::Context& ctx, const Config& config) {
  Handle handle;
  handle.state_ = std::make_unique<Handle::State>();
  Handle::State& state = *handle.state_;
  if (!pcommon::IsEnvOAP(config.RuntimeEnv)) {
    state.shutdown.Close();
    return handle;
  }
  if (!config.AcqSpecMgr || !config.ProviderManager || !config.SltsaHelper ||
      !config.ActionOnPanic || config.Clock == nullptr) {
    Loggers().Logger().Panic(
        "Error: Arguments cannot be nil, interface implementations cannot be nil");
  }
  std::shared_ptr<AcqSpecGetterInterface> getter =
      config.AcqSpecsGetter ? config.AcqSpecsGetter : getterFromFile(kAcqSpecsFile);

  auto [tasksCtx, endTasks] = base::WithCancel(ctx);
  state.endTasks = endTasks;
  if (config.OapProviderID == "onprem") {
    std::shared_ptr<AcqSpecGetterInterface> sltsaGetter = config.SltsaAcqSpecsGetter
                                                              ? config.SltsaAcqSpecsGetter
                                                              : getterFromFile(kSltsaAcqSpecsFile);
    auto [specs, err] = sltsaGetter->GetLatestAcqSpecs();
    if (err) {
      Loggers().Logger().Panic("Failed to get latest acquisition specs for sltsa",
                               plogger::Err(err));
    }
    // Built on the background context, not on ctx: the deletions begin once ctx has ended and must
    // still be able to run.
    auto [deletionCtx, endDeletions] = base::WithCancel(base::Context::Background());
    state.endDeletions = endDeletions;
    state.appliance =
        std::jthread([handleSltsa = funcHandleSltsaAcqSpecs, ctx = tasksCtx, deletionCtx,
                      helper = config.SltsaHelper, specs = std::move(specs),
                      action = config.ActionOnPanic, shutdown = state.shutdown]() mutable {
          handleSltsa(ctx, deletionCtx, std::move(helper), std::move(specs), std::move(action),
                      shutdown);
        });
  } else {
    state.shutdown.Close();
  }

  // Negative intervals select the default too.
  const base::Duration period =
      config.IntervalInSeconds <= 0
          ? kDefaultPeriod
          : base::Duration(std::chrono::seconds(config.IntervalInSeconds));
  state.creator = std::make_unique<acquisitionSpecsSythesis>(
      period, config.AcqSpecMgr, config.ProviderManager, std::move(getter), config.ActionOnPanic,
      *config.Clock);
  // The raw pointer stays valid because periodic is declared after creator and so is joined before
  // creator is destroyed.
  state.periodic = std::jthread([creator = state.creator.get(), ctx = tasksCtx] {
    creator->periodicProvidersFetcher(ctx, providersRefreshChan());
  });
  return handle;
}

void signalProvidersRefresh() { providersRefreshChan().TrySend(std::monostate{}); }

std::function<void()> GetFuncToSignalProvidersRefresh() { return signalProvidersRefresh; }

}  // namespace peldor::acqspecscreator
