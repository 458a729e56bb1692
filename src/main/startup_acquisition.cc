// The wiring of data acquisition: the query curator and controller, the stats controller, the
// sampling manager, the observability collector of the agent environment and the collection
// manager.
#include <chrono>
#include <exception>

#include "collectionmgr/collectionmgr.h"
#include "main/component_configs.h"
#include "main/setup_common_modules.h"
#include "main/startup_process.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "qcurator/qcurator.h"
#include "sampling_manager/sampling_manager.h"
#include "util/env_vars.h"
#include "wsdatacollector/wsdatacollector.h"

namespace peldor {

using namespace std::chrono_literals;

qcontroller::Handles StartupProcess::StartQueryController(const ppm::Handles& pm) {
  auto curator =
      qcurator::NewQueryCurator(data_, acqSpecs_.manager, resources_.manager, pm.manager);
  qcontroller::Configuration c = queryControllerConfigOf(config_);
  c.ProviderManager = pm.manager;
  c.ResourceManager = resources_.manager;
  c.QueryCurator = curator;
  c.AcqSpecManager = acqSpecs_.manager;
  c.ProviderPool = pool_;
  c.SummaryRW = data_;
  c.ActionOnPanic = action_;
  auto cancel = Background();
  qcontroller::Handles qc = qcontroller::Start(ctx_, c);
  steps_.Defer("wait for query controller", [cancel, join = qc.join] {
    cancelAndWait(cancel, join.Shutdown, 60s, "Received QueryController's shutdown.",
                  "The QueryController did not shutdown soon enough.");
  });
  return qc;
}

stats_controller::Handles StartupProcess::StartStatsController(const ppm::Handles& pm) {
  stats_controller::Config c = statsControllerConfigOf(config_);
  c.ActionOnPanic = action_;
  c.Tsdb = data_;
  c.ChandleView = pm.counterMetadata;
  c.CommMgr = comm_.commMgr;
  c.RuntimeEnv = env_;
  c.OapDataDispatcher = dispatcher_;
  auto cancel = Background();
  stats_controller::Handles sc;
  try {
    sc = stats_controller::Start(ctx_, c);
  } catch (const std::exception& e) {
    Log().Fatal("Failed to start the Stats-Controller", plogger::String("error", e.what()));
  }
  statsJoin_ = sc.join.Shutdown;
  steps_.Defer("cancel stats controller", cancel);
  return sc;
}

void StartupProcess::StartSamplingManager(const qcontroller::Handles& qc,
                                          const stats_controller::Handles& sc) {
  auto cancel = Background();
  sampling_ = sampling_manager::Start(ctx_, {.ActionOnPanic = action_,
                                             .QueryCntlr = qc.controller,
                                             .ProPool = pool_,
                                             .StatsCntlr = sc.controller});
  steps_.Defer("cancel sampling manager", cancel);
}

void StartupProcess::StartObservabilityCollector() {
  if (pcommon::IsOapApplianceOnPrem(util::GetEnvVar("PROVIDER_ID"))) return;
  wsdatacollector::Config oc;
  oc.ObsEndpointUrl = configureObsUrl(util::GetEnvVar("GW_BASE_URL"), util::GetEnvVar("SLT_ID"));
  oc.Username = "peldor-agent";
  oc.AgentSessionID = util::GetEnvVar("AGENT_SESSION_ID");
  oc.OapDataDispatcher = dispatcher_;
  oc.PeldorAgentContext = util::GetEnvVar("PELDOR_AGENT_CONTEXT");
  oc.ActionOnPanic = action_;
  auto obsCancel = Background();
  observability_ = wsdatacollector::StartObsDataCollector(ctx_, oc);
  steps_.Defer("cancel observability collector", obsCancel);
}

void StartupProcess::StartCollection() {
  collectionmgr::Config c = collectionConfigOf(config_);
  c.AcqSpecManager = acqSpecs_.manager;
  c.ProviderPool = pool_;
  c.Inventory = inventory_.inventory;
  c.SltsaHelper = inventory_.helper;
  c.StreamDataHandler = streams_.handler;
  auto cancel = Background();
  c.Ctx = ctx_;
  c.ActionOnPanic = action_;
  c.RuntimeEnv = env_;
  c.OapDataDispatcher = dispatcher_;
  c.OapProviderID = util::GetEnvVar("PROVIDER_ID");
  c.GatewayID = util::GetEnvVar("GW_IDENTITY");
  c.Sltsa = sltsa_;
  collection_ = collectionmgr::Start(c);
  steps_.Defer("cancel collection manager", cancel);
}

}  // namespace peldor
