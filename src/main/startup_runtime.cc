// The wiring of the shared runtime services: the loggers, the test of the environment, the
// tracer and the periodic telemetry log.
#include <string>
#include <tuple>

#include "base/clock/clock.h"
#include "main/banner.h"
#include "main/component_configs.h"
#include "main/package_loggers.h"
#include "main/startup_process.h"
#include "pcommon/fss.h"
#include "plogger/field.h"
#include "util/appliance.h"
#include "util/env_vars.h"
#include "util/open_files.h"

namespace peldor {

void StartupProcess::ConfigureLoggers() {
  const LogSettings logs = logSettingsOf(config_);
  auto [mainLogger, teleLogger] = plogger::MainConfigureGetLogger(
      logs.OutFile, logs.TeleFile, logs.ErrFile, logs.Level, logs.MaxSize, logs.MaxBackup,
      logs.TeleMaxSize, logs.TeleMaxBackup);
  // Has to come before the first Log() call below, so that the banner and the lines after it reach
  // the configured outputs.
  setupPackageLoggers(mainLogger, teleLogger);
  // The last step: a failed flush has nowhere to go.
  steps_.Defer("flush logger", [mainLogger] { std::ignore = mainLogger.Sync(); });

  Log().Info(RenderBanner(base::SystemClock().Now()));
  Log().Info("max_open_files for peldor process",
             plogger::Int("MaxOpenFiles", static_cast<int64_t>(util::GetOpenFileSoftLimit())));
  Log().Info("Runtime Platform", plogger::String("ENV", env_));
  // Held back until the loggers are in place. A file readable by everyone is reported with its
  // mode, for example "0644", and its path.
  if (exposedConfigFile_) {
    Log().Warn("The configuration file holds a secret but is not private to the running user",
               plogger::String("file", exposedConfigFile_->path),
               plogger::String("mode", exposedConfigFile_->mode),
               plogger::String("keys", exposedConfigFile_->keys),
               plogger::String("reason", exposedConfigFile_->reason));
  }
  // The value must match exactly: "orlakagentplatform" in lower case sets neither flag and ends up
  // here.
  if (!agent_ && !applianceEnv_) {
    // A typo here silently drops PostgreSQL: say so once.
    Log().Warn(
        "PELDOR_RUNTIME_ENV is neither empty nor \"OrlakAgentPlatform\": PostgreSQL is not "
        "used (the stores stay in memory and the --postgres-* options are ignored)",
        plogger::String("PELDOR_RUNTIME_ENV", env_));
  }

  // Only the exact text "recover" selects recovery; an empty or different value selects exit.
  // Components such as the acquisition-spec manager receive action_ in their configuration, so it
  // must be set before they start.
  action_ = config_.ActionOnPanic == "recover"
                ? util::recoverable::ActionOnPanic(util::recoverable::OnPanicRecoverSilently)
                : util::recoverable::ActionOnPanic(util::recoverable::OnPanicExit);
  Log().Info("Action on panic is set", plogger::String("action", config_.ActionOnPanic));
}

// Probes where the process runs, then refuses options that do not fit that place. The result goes
// to insideAppliance_, which is separate from the applianceEnv_ flag that selects provider
// factories.
void StartupProcess::TestEnvironment() {
  auto [inside, err] = util::IsAppliance(appliance_);
  if (err) Log().Fatal("Unexpected error testing if appliance environment", plogger::Err(err));
  insideAppliance_ = inside;
  Log().Info("Inside Appliance?", plogger::Bool("is-appliance", inside));
  if (inside) {
    // Environment names are case-sensitive, so both spellings have to be removed. If that fails,
    // the exception leaves this method before the feature states are set up.
    const std::string proxies[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"};
    if (base::Error uerr = util::UnsetEnvVariables(proxies)) {
      Log().Error("Failed to unset the proxy variables", plogger::Err(uerr));
      throw std::runtime_error(uerr.Text());
    }
  }
  // Runs inside and outside the appliance alike, and has to precede the IsFSSEnabled query in
  // StartProviderPool.
  pcommon::InitFSS(appliance_);
  if (inside && config_.BypassAuth) {
    Log().Fatal("When running on SLTSA, the command line option '--bypass-auth' is NOT allowed");
  }
  // Any one of these is enough to pass: being inside the appliance, a user, a fixed inventory or
  // the agent environment.
  if (!inside && config_.SltUser.empty() && config_.FixedInventory.empty() && !agent_) {
    Log().Fatal(
        "When running outside of SLTSA, with the real SLT inventory, you must specify "
        "'--slt-user' and '--slt-pwd'. Authentication via solution user ceritificate is not "
        "supported outside of SLTSA.");
  }
}

void StartupProcess::StartTracer() {
  std::string service = "peldor";
  // The agent's service name carries the SLT UUID, as in "peldor-agent." followed by the UUID, so
  // inventory_ must be ready before the tracer starts.
  if (agent_) {
    service = "peldor-agent." + inventory_.inventory->GetSltUUID(base::Context::Background());
  }
  auto [tracer, err] = tracing::NewJaegerTracer(service, env_);
  if (err) Log().Panic("Error setting up tracer", plogger::Err(err));
  tracer_ = tracer;
  steps_.Defer("close tracer", [tracer] { tracer->Close(); });
}

void StartupProcess::StartTelemetryLog() {
  auto cancel = Background();
  telemetry_ = introspect::Start(ctx_, config_.IntrospectLogFreqSec);
  // The done signal is taken now and kept by the step, which therefore does not read telemetry_
  // later. Cancelling comes first, because the wait is for the log task to end.
  steps_.Defer("cancel telemetry log", [cancel, done = telemetry_->Done()] {
    cancel();
    done.Wait();
  });
}

}  // namespace peldor
