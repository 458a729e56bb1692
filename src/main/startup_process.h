// The process from its start to the end of its shutdown steps. One object holds every component
// start-up starts; Start calls them in the fixed order of start-up, and each subsystem's wiring
// lives in a file of its own (startup_<subsystem>.cc), which starts its components, hands them
// what they work with and defers their shutdown. Runs on the main task alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecscreator/acqspecscreator.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "base/sync/wait_group.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "collectionmgr/collectionmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "healthmonitor/healthmonitor.h"
#include "introspect/telemetry_log.h"
#include "jsonrpc/server.h"
#include "main/config.h"
#include "main/runtime_configuration.h"
#include "main/shutdown_steps.h"
#include "main/startup.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "oaprestserver/restapi/operations/oap_peldor_api.h"
#include "oaprestserver/restapi/server.h"
#include "plogger/loggers.h"
#include "ppm/ppm.h"
#include "prm/prm.h"
#include "propool/propool.h"
#include "qcontroller/qcontroller.h"
#include "rest/restapi/server.h"
#include "sampling_manager/sampling_manager.h"
#include "slthelper/entity_tracker.h"
#include "slthelper/slthelper.h"
#include "sltservices/sltsa.h"
#include "stats_controller/stats_controller.h"
#include "streammgr/streammgr.h"
#include "synthesis/acq_spec_synth.h"
#include "tracing/tracing.h"
#include "util/appliance.h"
#include "util/recoverable/recoverable.h"
#include "wsdatacollector/wsdatacollector.h"

namespace peldor {

class StartupProcess {
 public:
  StartupProcess(const StartupHooks& hooks, util::ApplianceSettings appliance)
      : hooks_(hooks), appliance_(std::move(appliance)) {}

  // Starts everything, serves until the servers stop, then runs the shutdown steps; answers the
  // exit status Main documents.
  int Run(int argc, char** argv);

 private:
  plogger::Plogger Log() const { return plogger::GetLogger(); }

  // startup.cc: the order, and what every wiring shares.
  void Start(int argc, char** argv);
  // A fresh context for the next component, derived from the background context alone.
  base::CancelFunc Background();
  void StartPullPipeline();
  // Runs a server's Serve on a task start-up owns; it ends when the server is shut down, which
  // the shutdown steps do last, and is joined before the servers go.
  void StartServing(std::function<base::Error()> serve, std::string failure);

  // startup_runtime.cc: environment, loggers, tracing, telemetry.
  void ConfigureLoggers();
  void TestEnvironment();
  void StartTracer();
  void StartTelemetryLog();

  // startup_data_access.cc: the stores behind the data-access manager.
  void StartDataAccess();

  // startup_inventory.cc: single sign-on, the inventory and its host tracker.
  void StartSingleSignOn();
  void StartInventory();
  void StartHostTracker();

  // startup_providers.cc: the provider pool.
  void StartProviderPool();

  // startup_managers.cc: the resource and provider managers.
  void StartResourceManager();
  ppm::Handles StartProviderManager();

  // startup_delivery.cc: push, streams and the agent platform.
  void StartCommunicationManager();
  void StartAgentRestServer();
  void StartAgentDispatch();
  void StartStreamManager();

  // startup_specs.cc: counter sets and acquisition specifications.
  void StartCounterSets();
  void StartAcqSpecManager();
  void StartSynthesis(const ppm::Handles& pm);
  void StartSpecCreator(const ppm::Handles& pm);

  // startup_acquisition.cc: query planning, sampling and collection.
  qcontroller::Handles StartQueryController(const ppm::Handles& pm);
  stats_controller::Handles StartStatsController(const ppm::Handles& pm);
  void StartSamplingManager(const qcontroller::Handles& qc, const stats_controller::Handles& sc);
  void StartObservabilityCollector();
  void StartCollection();

  // startup_api_servers.cc: the API servers.
  void CreateServers();
  void Serve();
  void StartAPIServers(const base::Context& apiCtx);

  const StartupHooks& hooks_;
  const util::ApplianceSettings appliance_;
  ShutdownSteps steps_;
  std::string env_;
  bool agent_ = false;
  bool applianceEnv_ = false;
  bool insideAppliance_ = false;
  peldorConfig config_;
  // Said once the loggers exist.
  std::optional<ExposedConfigFile> exposedConfigFile_;
  std::shared_ptr<const sltservices::SltSa> sltsa_;
  util::recoverable::ActionOnPanic action_ = util::recoverable::OnPanicExit;
  base::Context ctx_;
  base::WaitGroup serving_;

  std::unique_ptr<jsonrpc::Server> jsonrpc_;
  std::unique_ptr<rest::restapi::Server> rest_;
  std::unique_ptr<oaprestserver::restapi::Server> oaprest_;
  std::shared_ptr<oaprestserver::restapi::operations::OapPeldorAPI> oapApi_;

  std::shared_ptr<dataaccess::DataAccessInterface> data_;
  slthelper::Inventory inventory_;
  std::shared_ptr<tracing::TraceHelper> tracer_;
  std::shared_ptr<healthmonitor::Interface> health_;
  communicationmgr::Managers comm_;
  std::shared_ptr<cntrsetmgr::Interface> cntrSets_;
  std::shared_ptr<slthelper::EntityTracker> hostTracker_;
  prm::Handles resources_;
  acqspecmgr::Handles acqSpecs_;
  std::shared_ptr<oapdatadispatcher::Interface> dispatcher_;
  wsdatacollector::Handle observability_;
  std::shared_ptr<propool::ProviderProxyPool> pool_;
  // Kept here for the run: the pool, which the manager holds, holds it only weakly.
  std::shared_ptr<ppm::Interface> providerManager_;
  // Kept here for the run: the controller owns its tasks, which end when it goes.
  std::shared_ptr<qcontroller::Interface> queryController_;
  std::optional<base::DoneSignal> statsJoin_;
  synthesis::Handle synthesis_;
  acqspecscreator::Handle specCreator_;
  // Kept past the stats controller's join: its executions still post while that drains.
  sampling_manager::Handle sampling_;
  streammgr::Handles streams_;
  collectionmgr::Handle collection_;
  std::optional<introspect::TelemetryLog> telemetry_;
  std::vector<std::jthread> serveTasks_;  // last: joined before the servers and serving_ go
};

}  // namespace peldor
