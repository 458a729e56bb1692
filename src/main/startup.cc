#include "main/startup.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "base/clock/clock.h"
#include "main/banner.h"
#include "main/component_configs.h"
#include "main/startup_process.h"
#include "pcommon/constants.h"
#include "pcommon/runtime_env.h"
#include "util/env_vars.h"
#include "util/open_files.h"
#include "util/process_random.h"

namespace peldor {

int StartupProcess::Run(int argc, char** argv) {
  try {
    Start(argc, argv);
  } catch (const std::exception& e) {
    steps_.RunAll();
    std::fprintf(stderr, "peldor: %s\n", e.what());
    return 2;
  } catch (...) {
    steps_.RunAll();
    std::fprintf(stderr, "peldor: start-up ended by an unknown exception\n");
    return 2;
  }
  if (hooks_.shuttingDown) hooks_.shuttingDown();
  steps_.RunAll();
  return 0;
}

void StartupProcess::Start(int argc, char** argv) {
  std::fputs(RenderBanner(base::SystemClock().Now()).c_str(), stdout);
  std::fflush(stdout);
  if (util::GetOpenFileSoftLimit() < pcommon::MinimumOpenFilesRequired) {
    util::SetOpenFileLimit(pcommon::MinimumOpenFilesRequired);
  }
  env_ = util::GetEnvVar("PELDOR_RUNTIME_ENV");
  agent_ = pcommon::IsEnvOAP(env_);
  applianceEnv_ = pcommon::IsEnvSLTSA(env_);
  CreateServers();

  auto [config, err] = runtimeConfiguration(
      argc, argv,
      {jsonrpc_.get() ? &jsonrpc_->Options : nullptr, rest_.get() ? &rest_->Options : nullptr,
       oaprest_.get() ? &oaprest_->Options : nullptr},
      appliance_, &exposedConfigFile_);
  if (err) throw std::runtime_error(err.Text());
  config_ = std::move(config);
  sltsa_ = std::make_shared<const sltservices::SltSa>(sltSaOf(config_));

  ConfigureLoggers();
  TestEnvironment();
  util::ProcessRandom().Seed(static_cast<uint64_t>(base::UnixNanos(base::SystemClock().Now())));

  StartDataAccess();
  StartSingleSignOn();
  StartInventory();
  StartTracer();
  if (agent_) StartAgentRestServer();
  StartCommunicationManager();
  StartCounterSets();
  StartHostTracker();
  StartResourceManager();
  StartAcqSpecManager();
  if (agent_) {
    StartAgentDispatch();
    StartObservabilityCollector();
  }
  StartProviderPool();
  if (config_.EnablePM) {
    StartPullPipeline();
  } else {
    Log().Info("Provider Manager will not be enabled, as requested.");
  }
  if (applianceEnv_) StartStreamManager();
  StartCollection();
  StartTelemetryLog();
  Serve();
}

void StartupProcess::StartPullPipeline() {
  const ppm::Handles pm = StartProviderManager();
  const qcontroller::Handles qc = StartQueryController(pm);
  const stats_controller::Handles sc = StartStatsController(pm);
  StartSamplingManager(qc, sc);
  StartSynthesis(pm);
  StartSpecCreator(pm);
}

base::CancelFunc StartupProcess::Background() {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  ctx_ = ctx;
  return cancel;
}

void StartupProcess::StartServing(std::function<base::Error()> serve, std::string failure) {
  serving_.Add(1);
  serveTasks_.emplace_back([this, serve = std::move(serve), failure = std::move(failure)] {
    if (base::Error err = serve()) Log().Fatal(failure, plogger::Err(err));
    serving_.Done();
  });
}

int Main(int argc, char** argv, const StartupHooks& hooks,
         const util::ApplianceSettings& appliance) {
  return StartupProcess(hooks, appliance).Run(argc, argv);
}

}  // namespace peldor
