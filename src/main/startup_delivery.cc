// The wiring of data delivery: the communication manager (or its inert replacement while the
// push feature switch is off), the stream manager, and in the agent environment the health
// monitor behind the agent REST server and the agent-platform dispatcher.
#include <chrono>

#include "main/component_configs.h"
#include "main/setup_common_modules.h"
#include "main/startup_process.h"
#include "oaprestserver/handlers/handlers.h"
#include "pcommon/fss.h"
#include "util/env_vars.h"

namespace peldor {

using namespace std::chrono_literals;

void StartupProcess::StartCommunicationManager() {
  auto cancel = Background();
  // A queue capacity of 0 selects the default; the Morrant source name is left empty.
  comm_ = pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH)
              ? communicationmgr::Start(ctx_, {.ActionOnPanic = action_, .Coredb = data_})
              : communicationmgr::StartMockCommMgr();
  steps_.Defer("cancel communication manager", cancel);
}

void StartupProcess::StartAgentRestServer() {
  auto cancel = Background();
  healthmonitor::Config hc;
  hc.ActionOnPanic = action_;
  hc.Datastore = data_;
  health_ = healthmonitor::Start(ctx_, hc);
  steps_.Defer("cancel health monitor", cancel);

  oaprestserver::handlers::AddHandlers(oapApi_, health_, tracer_);
  StartServing([this] { return oaprest_->Serve(); }, "Failed to start OAP rest server");
  Log().Debug("Started server and returning wait Group");
}

void StartupProcess::StartAgentDispatch() {
  oapdatadispatcher::Config c = dispatcherConfigOf(config_);
  c.OrlakWebSocketBaseURL = OrlakWebSocketBaseURL(util::GetEnvVar("ORLAK_URL"));
  c.SltGUID = SltGUID(util::GetEnvVar("SLT_ID"));
  c.ProxyURL = DispatcherProxyURL();
  auto cancel = Background();
  c.Ctx = ctx_;
  auto workerCancel = Background();
  c.WorkerCtx = ctx_;
  c.AgentHelper = inventory_.helper;
  c.ActionOnPanic = action_;
  c.GatewayID = util::GetEnvVar("GW_IDENTITY");
  c.SddcID = util::GetEnvVar("SDDC_ID");
  auto handles = oapdatadispatcher::Start(c);
  dispatcher_ = handles.dispatcher;
  steps_.Defer("wait for agent-platform dispatcher", [cancel, workerCancel, join = handles.join] {
    cancelAndWait(cancel, join.Shutdown, 60s, "Received OAPDataDispatcher's shutdown.",
                  "The OAPDataDispatcher did not shutdown soon enough.");
    workerCancel();
  });
}

void StartupProcess::StartStreamManager() {
  auto cancel = Background();
  streams_ = streammgr::Start(ctx_, {.ActionOnPanic = action_});
  steps_.Defer("cancel stream manager", cancel);
}

}  // namespace peldor
