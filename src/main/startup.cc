#include "main/startup.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecscreator/acqspecscreator.h"
#include "auth/rest/rest_auth.h"
#include "base/sync/context.h"
#include "base/sync/wait_group.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "collectionmgr/collectionmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccessmgr/dataaccessmgr.h"
#include "handlers/handlers.h"
#include "healthmonitor/healthmonitor.h"
#include "introspect/telemetry_log.h"
#include "jsonrpc/server.h"
#include "main/banner.h"
#include "main/component_configs.h"
#include "main/package_loggers.h"
#include "main/runtime_configuration.h"
#include "main/settings_checks.h"
#include "main/setup_common_modules.h"
#include "main/shutdown_steps.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "oaprestserver/handlers/handlers.h"
#include "oaprestserver/restapi/server.h"
#include "pcommon/constants.h"
#include "pcommon/fss.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "plogger/loggers.h"
#include "ppm/ppm.h"
#include "prm/prm.h"
#include "propool/propool.h"
#include "qcontroller/qcontroller.h"
#include "qcurator/qcurator.h"
#include "qphandler/qphandler.h"
#include "rest/restapi/server.h"
#include "sampling_manager/sampling_manager.h"
#include "slthelper/fixed_inventory.h"
#include "slthelper/slthelper.h"
#include "ssolib/ssolib.h"
#include "stats_controller/stats_controller.h"
#include "statsprovider/factory/factory.h"
#include "streammgr/streammgr.h"
#include "synthesis/acq_spec_synth.h"
#include "torvane/sts/internal/unmarshal.h"
#include "tracing/tracing.h"
#include "util/appliance.h"
#include "util/env_vars.h"
#include "util/open_files.h"
#include "util/recoverable/recoverable.h"
#include "wsdatacollector/wsdatacollector.h"

namespace peldor {
namespace {

using namespace std::chrono_literals;
using plogger::Plogger;
using util::recoverable::ActionOnPanic;

// The appliance's file and program paths are settings: PELDOR_BUILD_INFO_FILE and
// PELDOR_FSS_INTERPRETER point them elsewhere (a test fixture, another install).
void ApplyApplianceSettings() {
  util::ApplianceSettings settings = util::GetApplianceSettings();
  if (std::string path = util::GetEnvVar("PELDOR_BUILD_INFO_FILE"); !path.empty())
    settings.buildInfoPath = path;
  if (std::string python = util::GetEnvVar("PELDOR_FSS_INTERPRETER"); !python.empty()) {
    settings.interpreter = python;
  }
  util::SetApplianceSettings(settings);
}

// The agent REST server's port from SERVER_PORT; errors name the variable.
int ParseServerPort(const std::string& text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("SERVER_PORT: strconv.Atoi: parsing \"" + text + "\": invalid syntax");
  }
  if (base::Error err = CheckPort(port)) throw std::runtime_error("SERVER_PORT: " + err.Text());
  return port;
}

// How the fixed inventory's hosts are reached: the password of "root" from
// PELDOR_FIXED_INVENTORY_PASSWORD (none built in), the web-services port from
// PELDOR_FIXED_INVENTORY_PORT (443 when unset); errors name the variable.
slthelper::FixedInventoryConfig FixedInventorySettings() {
  slthelper::FixedInventoryConfig c;
  c.Password = util::GetEnvVar("PELDOR_FIXED_INVENTORY_PASSWORD");
  const std::string text = util::GetEnvVar("PELDOR_FIXED_INVENTORY_PORT");
  if (text.empty()) return c;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), c.Port);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("PELDOR_FIXED_INVENTORY_PORT: \"" + text + "\" is not a number");
  }
  if (base::Error err = CheckPeerPort(c.Port)) {
    throw std::runtime_error("PELDOR_FIXED_INVENTORY_PORT: " + err.Text());
  }
  return c;
}

// The process, from its start to the end of its shutdown steps. Runs on the main task alone.
class Startup {
 public:
  explicit Startup(const StartupHooks& hooks) : hooks_(hooks) {}

  int Run(int argc, char** argv) {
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

 private:
  Plogger Log() const { return plogger::GetLogger(); }

  void Start(int argc, char** argv) {
    std::fputs(RenderBanner(base::SystemClock().Now()).c_str(), stdout);
    std::fflush(stdout);
    if (util::GetOpenFileSoftLimit() < pcommon::MinimumOpenFilesRequired) {
      util::SetOpenFileLimit(pcommon::MinimumOpenFilesRequired);
    }
    env_ = util::GetEnvVar("PELDOR_RUNTIME_ENV");
    agent_ = pcommon::IsEnvOAP(env_);
    applianceEnv_ = pcommon::IsEnvSLTSA(env_);
    // Before the configuration: reading the port file asks the appliance test.
    ApplyApplianceSettings();
    CreateServers();

    auto [config, err] = runtimeConfiguration(
        argc, argv,
        {jsonrpc_.get() ? &jsonrpc_->Options : nullptr, rest_.get() ? &rest_->Options : nullptr,
         oaprest_.get() ? &oaprest_->Options : nullptr});
    if (err) throw std::runtime_error(err.Text());
    config_ = std::move(config);
    sltsa_ = std::make_shared<const sltservices::SltSa>(sltSaOf(config_));

    ConfigureLoggers();
    TestEnvironment();
    std::mt19937_64 seeded(static_cast<uint64_t>(base::UnixNanos(base::SystemClock().Now())));
    std::srand(static_cast<unsigned>(seeded()));

    StartDataAccess();
    // The token service's records join the shared type registry before anything decodes them.
    torvane::sts::internal::RegisterTypes();
    ssolib::Init(*sltsa_);
    StartInventory();
    StartTracer();
    if (agent_) StartAgentRestServer();
    StartCoreComponents();
    if (agent_) StartAgentDispatch();
    StartProviderPool();
    if (config_.EnablePM) {
      StartPullPipeline();
    } else {
      Log().Info("Provider Manager will not be enabled, as requested.");
    }
    if (applianceEnv_) {
      auto cancel = Background();
      streams_ = streammgr::Start(ctx_, {.ActionOnPanic = action_});
      steps_.Defer("cancel stream manager", cancel);
    }
    StartCollection();
    {
      auto cancel = Background();
      telemetry_ = introspect::Start(ctx_, config_.IntrospectLogFreqSec);
      steps_.Defer("cancel telemetry log", [cancel, done = telemetry_->Done()] {
        cancel();
        done.Wait();
      });
    }
    Serve();
  }

  // A fresh context for the next component, derived from the background context alone.
  base::CancelFunc Background() {
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    ctx_ = ctx;
    return cancel;
  }

  void CreateServers() {
    if (agent_) {
      oaprest_ = std::make_unique<oaprestserver::restapi::Server>();
      oaprest_->Options.Port = ParseServerPort(util::GetEnvVar("SERVER_PORT"));
      steps_.Defer("shut down agent REST server", [this] { oaprest_->Shutdown(); });
      return;
    }
    rest_ = std::make_unique<rest::restapi::Server>();
    jsonrpc_ = std::make_unique<jsonrpc::Server>();
    steps_.Defer("shut down REST server", [this] { rest_->Shutdown(); });
    steps_.Defer("shut down JSON-RPC server", [this] { jsonrpc_->Shutdown(); });
  }

  void ConfigureLoggers() {
    const LogSettings logs = logSettingsOf(config_);
    auto [mainLogger, teleLogger] = plogger::MainConfigureGetLogger(
        logs.OutFile, logs.TeleFile, logs.ErrFile, logs.Level, logs.MaxSize, logs.MaxBackup,
        logs.TeleMaxSize, logs.TeleMaxBackup);
    setupPackageLoggers(mainLogger, teleLogger);
    steps_.Defer("flush logger", [mainLogger] { mainLogger.Sync(); });

    Log().Info(RenderBanner(base::SystemClock().Now()));
    Log().Info("max_open_files for peldor process",
               plogger::Int("MaxOpenFiles", static_cast<int64_t>(util::GetOpenFileSoftLimit())));
    Log().Info("Runtime Platform", plogger::String("ENV", env_));
    if (!agent_ && !applianceEnv_) {
      // A typo here silently drops PostgreSQL: say so once.
      Log().Warn(
          "PELDOR_RUNTIME_ENV is neither empty nor \"OrlakAgentPlatform\": PostgreSQL is not "
          "used (the stores stay in memory and the --postgres-* options are ignored)",
          plogger::String("PELDOR_RUNTIME_ENV", env_));
    }

    action_ = config_.ActionOnPanic == "recover"
                  ? ActionOnPanic(util::recoverable::OnPanicRecoverSilently)
                  : ActionOnPanic(util::recoverable::OnPanicExit);
    Log().Info("Action on panic is set", plogger::String("action", config_.ActionOnPanic));
  }

  void TestEnvironment() {
    auto [inside, err] = util::IsAppliance();
    if (err) Log().Fatal("Unexpected error testing if appliance environment", plogger::Err(err));
    insideAppliance_ = inside;
    Log().Info("Inside Appliance?", plogger::Bool("is-appliance", inside));
    if (inside) {
      const std::string proxies[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"};
      if (base::Error uerr = util::UnsetEnvVariables(proxies)) {
        Log().Error("Failed to unset the proxy variables", plogger::Err(uerr));
        throw std::runtime_error(uerr.Text());
      }
    }
    pcommon::InitFSS();
    if (inside && config_.BypassAuth) {
      Log().Fatal("When running on SLTSA, the command line option '--bypass-auth' is NOT allowed");
    }
    if (!inside && config_.SltUser.empty() && config_.FixedInventory.empty() && !agent_) {
      Log().Fatal(
          "When running outside of SLTSA, with the real SLT inventory, you must specify "
          "'--slt-user' and '--slt-pwd'. Authentication via solution user ceritificate is not "
          "supported outside of SLTSA.");
    }
  }

  void StartDataAccess() {
    dataaccessmgr::Config c{.RuntimeEnv = env_,
                            .DbsConfig = storesConfigOf(config_, insideAppliance_)};
    c.DbsConfig.ActionOnPanic = action_;
    auto cancel = Background();
    data_ = dataaccessmgr::Start(ctx_, c);
    if (!data_) Log().Fatal("Failed to initialize DataAccess Manager");
    // The manager's own tasks (the partition drops) must stop before the stores close under
    // them: its cancel is registered after the close, so it runs before it.
    steps_.Defer("close databases", [this] {
      // The stats controller's last act is a flush of the time-series buffers: let it finish
      // before the stores close under it.
      if (statsJoin_) {
        cancelAndWait([] {}, *statsJoin_, 60s, "Received Stats-Controller's shutdown.",
                      "The Stats-Controller did not shutdown soon enough.");
      }
      data_->CloseDBs();
    });
    steps_.Defer("cancel data-access manager", cancel);
  }

  void StartInventory() {
    if (!config_.FixedInventory.empty()) {
      auto [inv, err] = slthelper::NewFixedInventoryWithRealHosts(config_.FixedInventory,
                                                                  FixedInventorySettings());
      if (err) throw std::runtime_error(err.Text());
      inventory_ = {inv, nullptr};
    } else {
      slthelper::Config c = inventoryConfigOf(config_);
      c.Sltsa = sltsa_;
      c.RuntimeEnv = env_;
      // Bounds the connection, the service content read and the login, so a server that never
      // answers cannot hold start-up.
      const int secs = config_.SltLoginTimeoutSecs > 0 ? config_.SltLoginTimeoutSecs
                                                       : kDefaultSltLoginTimeoutSecs;
      c.LoginDeadlineNote = fmt::format("{}s, option --slt-login-timeout-secs", secs);
      auto [ctx, cancel] =
          base::WithTimeout(base::Context::Background(), std::chrono::seconds(secs));
      inventory_ = slthelper::New(ctx, c);
      cancel();
    }
    steps_.Defer("log out of the management server", [inventory = inventory_.inventory] {
      auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
      inventory->SltLogout(ctx);
      cancel();
    });
  }

  void StartTracer() {
    std::string service = "peldor";
    if (agent_) {
      service = "peldor-agent." + inventory_.inventory->GetSltUUID(base::Context::Background());
    }
    auto [tracer, err] = tracing::NewJaegerTracer(service, env_);
    if (err) Log().Panic("Error setting up tracer", plogger::Err(err));
    tracer_ = tracer;
    steps_.Defer("close tracer", [tracer] { tracer->Close(); });
  }

  void StartAgentRestServer() {
    auto cancel = Background();
    healthmonitor::Config hc;
    hc.ActionOnPanic = action_;
    hc.Datastore = data_;
    health_ = healthmonitor::Start(ctx_, hc);
    steps_.Defer("cancel health monitor", cancel);

    oapApi_ = oaprestserver::restapi::NewOapPeldorAPI();
    oaprestserver::handlers::AddHandlers(oapApi_, health_, tracer_);
    StartServing([this] { return oaprest_->Serve(); }, "Failed to start OAP rest server");
    Log().Debug("Started server and returning wait Group");
  }

  void StartCoreComponents() {
    {
      auto cancel = Background();
      comm_ = pcommon::IsFSSEnabled(pcommon::PELDOR_SRE_HEALTH)
                  ? communicationmgr::Start(ctx_, action_, data_, 0, "")
                  : communicationmgr::StartMockCommMgr();
      steps_.Defer("cancel communication manager", cancel);
    }
    cntrSets_ = cntrsetmgr::New(data_);
    if (!config_.FixedInventory.empty()) {
      hostTracker_ = slthelper::NoopTracker();
    } else {
      auto cancel = Background();
      hostTracker_ = slthelper::StartHostTracker(ctx_, inventory_.inventory, action_);
      // The tracker's last pass destroys its collectors on the management server, so it has to
      // end before the inventory logs out: letting go of the tracker joins its task.
      steps_.Defer("stop host tracker", [this, cancel] {
        cancel();
        hostTracker_.reset();
      });
    }
    {
      auto cancel = Background();
      resources_ = prm::Start(ctx_, inventory_.inventory, action_);
      steps_.Defer("cancel resource manager", cancel);
    }
    auto qp = qphandler::New(inventory_.inventory);
    {
      auto cancel = Background();
      acqspecmgr::Config c{.Ctx = ctx_,
                           .ActionOnPanic = action_,
                           .Coredb = data_,
                           .QpHandler = qp,
                           .RsrcRegistrar = resources_.registrar,
                           .CntrSetMgr = cntrSets_,
                           .Commmgr = comm_.acqSpecReqHandler,
                           .RuntimeEnv = env_};
      acqSpecs_ = acqspecmgr::Start(c);
      steps_.Defer("cancel acquisition-spec manager", cancel);
    }
  }

  void StartAgentDispatch() {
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

    if (!pcommon::IsOapApplianceOnPrem(util::GetEnvVar("PROVIDER_ID"))) {
      wsdatacollector::Config oc;
      oc.ObsEndpointUrl =
          configureObsUrl(util::GetEnvVar("GW_BASE_URL"), util::GetEnvVar("SLT_ID"));
      oc.Username = "peldor-agent";
      oc.AgentSessionID = util::GetEnvVar("AGENT_SESSION_ID");
      oc.OapDataDispatcher = dispatcher_;
      oc.PeldorAgentContext = util::GetEnvVar("PELDOR_AGENT_CONTEXT");
      oc.ActionOnPanic = action_;
      auto obsCancel = Background();
      wsdatacollector::StartObsDataCollector(ctx_, oc);
      steps_.Defer("cancel observability collector", obsCancel);
    }
  }

  void StartProviderPool() {
    namespace factory = statsprovider::factory;
    propool::Configuration c;
    c.Factories.push_back(factory::NewQbxStatsProviderFactory(
        inventory_.inventory, resources_.manager, env_, inventory_.helper));
    if (agent_ && pcommon::IsOapApplianceOnPrem(util::GetEnvVar("PROVIDER_ID"))) {
      auto [f, err] = factory::NewPeldorFactory(base::Context::Background(), inventory_.helper);
      if (err) Log().Panic("Unable to get peldor factory", plogger::Err(err));
      c.Factories.push_back(f);
    }
    if (applianceEnv_) {
      auto [naxt, err] = factory::NewNaxtFactory();
      if (err) Log().Panic("Unable to get naxt factory", plogger::Err(err));
      c.Factories.push_back(naxt);
      c.Factories.push_back(factory::NewObsFactory());
      if (pcommon::IsFSSEnabled(pcommon::PELDOR_SLTSA_STORAGE_PROVIDERS)) {
        auto [durv, derr] = factory::NewDurvFactory();
        if (derr) Log().Panic("Unable to get durv factory", plogger::Err(derr));
        c.Factories.push_back(durv);
      }
    }
    c.Policy = poolPolicyOf(config_);
    auto cancel = Background();
    auto [pool, err] = propool::Start(ctx_, c);
    if (err) Log().Fatal("Failed to start the provider proxy pool", plogger::Err(err));
    pool_ = pool;
    steps_.Defer("cancel provider pool", cancel);
  }

  void StartPullPipeline() {
    std::function<void()> refresh = [] {};
    if (agent_) refresh = acqspecscreator::signalProvidersRefresh;

    ppm::Handles pm;
    {
      ppm::Configuration c = providerManagerConfigOf(config_);
      c.Inventory = inventory_.inventory;
      c.HostTracker = hostTracker_;
      c.ProviderPool = pool_;
      c.Statedb = data_;
      c.ConfigActionOnPanic = action_;
      c.SignalProvidersRefreshFunc = refresh;
      auto cancel = Background();
      pm = ppm::Start(ctx_, c);
      steps_.Defer("wait for provider manager", [cancel, join = pm.join] {
        cancelAndWait(cancel, join.Shutdown, 60s, "Received Provider Manager's shutdown.",
                      "The Provider Manager did not shutdown soon enough.");
      });
    }
    pool_->RegisterObjSupplier([manager = pm.manager](const pcommon::RsrcId& id) {
      return manager->GetAttributesByRsrcID(id);
    });
    auto curator =
        qcurator::NewQueryCurator(data_, acqSpecs_.manager, resources_.manager, pm.manager);
    qcontroller::Handles qc;
    {
      qcontroller::Configuration c = queryControllerConfigOf(config_);
      c.ProviderManager = pm.manager;
      c.ResourceManager = resources_.manager;
      c.QueryCurator = curator;
      c.AcqSpecManager = acqSpecs_.manager;
      c.ProviderPool = pool_;
      c.SummaryRW = data_;
      c.ActionOnPanic = action_;
      auto cancel = Background();
      qc = qcontroller::Start(ctx_, c);
      steps_.Defer("wait for query controller", [cancel, join = qc.join] {
        cancelAndWait(cancel, join.Shutdown, 60s, "Received QueryController's shutdown.",
                      "The QueryController did not shutdown soon enough.");
      });
    }
    stats_controller::Handles sc;
    {
      stats_controller::Config c = statsControllerConfigOf(config_);
      c.ActionOnPanic = action_;
      c.Tsdb = data_;
      c.ChandleView = pm.counterMetadata;
      c.CommMgr = comm_.commMgr;
      c.RuntimeEnv = env_;
      c.OapDataDispatcher = dispatcher_;
      auto cancel = Background();
      try {
        sc = stats_controller::Start(ctx_, c);
      } catch (const std::exception& e) {
        Log().Fatal("Failed to start the Stats-Controller", plogger::String("error", e.what()));
      }
      statsJoin_ = sc.join.Shutdown;
      steps_.Defer("cancel stats controller", cancel);
    }
    {
      auto cancel = Background();
      sampling_manager::Start(ctx_, {.ActionPanic = action_,
                                     .QueryCntlr = qc.controller,
                                     .ProPool = pool_,
                                     .StatsCntlr = sc.controller});
      steps_.Defer("cancel sampling manager", cancel);
    }
    if (!config_.AcqSynthOptions.empty()) {
      auto cancel = Background();
      synthesis::AcqSpecSynthConfig c = synthConfigOf(config_);
      c.AcqSpecMgr = acqSpecs_.manager;
      c.ProviderManager = pm.manager;
      synthesis::StartAcqSpecSynth(ctx_, c);
      steps_.Defer("cancel synthetic-spec generator", cancel);
    } else {
      Log().Debug("AcqSpec Synthesizer will not be enabled, as requested.");
    }
    {
      acqspecscreator::Config c = specCreatorConfigOf(config_);
      c.RuntimeEnv = env_;
      c.AcqSpecMgr = acqSpecs_.manager;
      c.ProviderManager = pm.manager;
      c.SltsaHelper = inventory_.helper;
      c.ActionOnPanic = action_;
      c.OapProviderID = util::GetEnvVar("PROVIDER_ID");
      auto cancel = Background();
      base::DoneSignal done = acqspecscreator::StartAcquisitionSpecsSythesis(ctx_, c);
      steps_.Defer("wait for default-spec creator", [cancel, done] {
        cancelAndWait(cancel, done, 30s, "Received AcqSpecCreator's shutdown.",
                      "The AcqSpecCreator did not shutdown soon enough, hence permorming "
                      "graceful exit.");
      });
    }
  }

  void StartCollection() {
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
    c.Sltsa = sltsa_;
    collectionmgr::Start(c);
    steps_.Defer("cancel collection manager", cancel);
  }

  void Serve() {
    if (!agent_) {
      auto cancel = Background();
      startAPIServers(ctx_);
      steps_.Defer("cancel API context", cancel);
    }
    if (hooks_.serving) hooks_.serving();
    serving_.Wait();
  }

  void startAPIServers(const base::Context& apiCtx) {
    jsonrpc::HandlerConfiguration h{.Sltsa = sltsa_,
                                    .AcqSpecMgr = acqSpecs_.manager,
                                    .AcqSpecSync = acqSpecs_.sync,
                                    .ClientMgr = comm_.clientMgr,
                                    .CntrSetMgr = cntrSets_,
                                    .Coredb = data_,
                                    .Sttdb = data_,
                                    .Tsdb = data_,
                                    .StreamManager = streams_.manager};
    if (base::Error err = jsonrpc_->SetupDWIX(apiCtx, h)) {
      Log().Fatal("Failed to setup DWIX", plogger::Err(err));
    }
    // The JSON-RPC server never times out writing a response.
    jsonrpc_->Options.WriteTimeout = {};
    jsonrpc_->Options.TLSWriteTimeout = {};
    StartServing([this] { return jsonrpc_->Serve(); }, "Failed to start jrpc server");
    if (!config_.StartRestServer) return;

    Log().Info("Setting up and starting REST server.");
    auth::rest::InstantiateAPIAuthHandlers(apiCtx, sltsa_, config_.BypassAuth);
    handlers::InstantiateHandlers(data_, data_, data_, acqSpecs_.manager, cntrSets_);
    StartServing([this] { return rest_->Serve(); }, "Failed to start rest server");
  }

  // Runs a server's Serve on a task start-up owns; it ends when the server is shut down, which
  // the shutdown steps do last, and is joined before the servers go.
  void StartServing(std::function<base::Error()> serve, std::string failure) {
    serving_.Add(1);
    serveTasks_.emplace_back([this, serve = std::move(serve), failure = std::move(failure)] {
      if (base::Error err = serve()) Log().Fatal(failure, plogger::Err(err));
      serving_.Done();
    });
  }

  const StartupHooks& hooks_;
  ShutdownSteps steps_;
  std::string env_;
  bool agent_ = false;
  bool applianceEnv_ = false;
  bool insideAppliance_ = false;
  peldorConfig config_;
  std::shared_ptr<const sltservices::SltSa> sltsa_;
  ActionOnPanic action_ = util::recoverable::OnPanicExit;
  base::Context ctx_;
  base::WaitGroup serving_;

  std::unique_ptr<jsonrpc::Server> jsonrpc_;
  std::unique_ptr<rest::restapi::Server> rest_;
  std::unique_ptr<oaprestserver::restapi::Server> oaprest_;
  oaprestserver::restapi::OapPeldorAPI oapApi_;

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
  std::shared_ptr<propool::ProviderProxyPool> pool_;
  std::optional<base::DoneSignal> statsJoin_;
  streammgr::Handles streams_;
  std::optional<introspect::TelemetryLog> telemetry_;
  std::vector<std::jthread> serveTasks_;  // last: joined before the servers and serving_ go
};

}  // namespace

int Main(int argc, char** argv, const StartupHooks& hooks) {
  return Startup(hooks).Run(argc, argv);
}

}  // namespace peldor
