/*
 * Collects data from DURV endpoints for as long as at least one acquisition spec wants it. Events
 * change a set of spec ids; the first wanted spec starts a discovery task, which keeps the
 * endpoint table current, and a ticking task, which finds the endpoints due each second. Every due
 * endpoint is queried and its answer posted on an executor task of its own. collectorMux_ guards
 * starting and stopping; the ticking and endpoint tasks do not take it, so a stop can join while
 * holding it.
 */
#include "collectionmgr/durv_collector.h"

#include <exception>
#include <set>
#include <thread>
#include <utility>

#include "base/json/encode.h"
#include "base/sync/elastic_executor.h"
#include "base/sync/rw_lock.h"
#include "base/sync/timer.h"
#include "collectionmgr/durv_telemetry.h"
#include "collectionmgr/logger.h"
#include "pcommon/runtime_env.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "propool/usage/usage.h"
#include "slthelper/records.h"
#include "util/process_random.h"

namespace peldor::collectionmgr {
namespace {

using acqspecmgr::acqspecevent::EType;

offsetDraw processRandomIntn() {
  return [](int64_t n) { return util::ProcessRandom().Int63n(n); };
}

// Makes the hook the executor runs each endpoint task through. Whatever the task throws goes to
// the configured panic action, the same one the two long-running tasks use.
base::RecoveryHook recoverWith(util::recoverable::ActionOnPanic action) {
  return [action = std::move(action)](const std::function<void()>& run) {
    try {
      run();
    } catch (...) {
      util::recoverable::GenericPanicHandler(std::current_exception(), action);
    }
  };
}

class durvDataCollector final : public collectorTypeInterface {
 public:
  // A table given in the configuration is used as it is; otherwise one with random draws is made.
  // The discovery client and URL are left unset here, because they need the appliance's address
  // and are filled in by startDataCollection.
  explicit durvDataCollector(durvDataCollectorConfig c)
      : config_(std::move(c)),
        table_(config_.endpoints != nullptr
                   ? config_.endpoints
                   : std::make_shared<durvEndpointTable>(processRandomIntn())),
        endpointTasks_({.recover = recoverWith(config_.actionOnPanic), .name = "durv endpoints"}) {
    discovery_.inventory = config_.inventory;
    discovery_.interval = std::chrono::seconds(config_.discoveryIntervalInSecs);
    discovery_.requestTimeout = config_.discoveryRequestTimeout;
    discovery_.onAppliance = pcommon::IsEnvSLTSA(config_.runtimeEnv);
    discovery_.clock = config_.clock;
  }

  // The ticking task must be joined before the executor shuts down, since it is the one that hands
  // work to the executor.
  ~durvDataCollector() override {
    {
      base::WriteGuard lock(collectorMux_);
      stopTasks();
    }
    endpointTasks_.Shutdown();
  }

  // Clearing the ids as well makes the collector start from nothing: a later NEW or MODIFIED event
  // starts the tasks again.
  void cancelAllCollectors() override {
    base::WriteGuard lock(collectorMux_);
    stopDataCollection();
    acqSpecIds_.clear();
  }

  // Traced: NEW 1 starts the tasks, MODIFIED 1 changes nothing, NEW 2 makes the set {1, 2},
  // DELETED 1 leaves {2}, and EXPIRED 2 empties it and stops the tasks. The lock is held
  // throughout, so the listener waits here until stopped tasks have been joined.
  void handleAcqSpecManagerEvent(const Event& event) override {
    const auto& logger = Loggers().Logger();
    base::WriteGuard lock(collectorMux_);
    switch (event.Type) {
      case EType::NEW:
      case EType::MODIFIED:
        logger.Debug("AcqSpec create new / update event received for DURV data collector");
        updateAcqSpecIdSet(acqSpecIds_, event);
        // A start that gave up early leaves isCollecting_ false, so the next NEW or MODIFIED event
        // tries again.
        if (!isCollecting_) startDataCollection();
        return;
      case EType::DELETED:
      case EType::EXPIRED:
        logger.Debug("AcqSpec delete / expired event received for DURV data collector");
        updateAcqSpecIdSet(acqSpecIds_, event);
        stopWhenUnwanted();
        return;
      case EType::EDeletedFCR:
        logger.Debug("AcqSpec moved away from the DURV data collector");
        // Erased directly, because updateAcqSpecIdSet leaves the set alone for this event type.
        if (event.AcqSpec != nullptr) acqSpecIds_.erase(event.AcqSpec->Id);
        stopWhenUnwanted();
        return;
      default:
        logger.Debug("Ignore the acp spec event for DURV data collector",
                     plogger::Int("Event", static_cast<int64_t>(event.Type)));
    }
  }

 private:
  // The caller holds collectorMux_ for writing.
  void stopWhenUnwanted() {
    // Also reached when an unknown id is removed while nothing runs; stopTasks then finds nothing
    // to cancel or join.
    if (acqSpecIds_.empty()) stopDataCollection();
  }

  // The caller holds collectorMux_ for writing.
  void stopDataCollection() {
    Loggers().Logger().Info("Stop Durv Discovery");
    stopTasks();
  }

  // The caller holds collectorMux_ for writing.
  void stopTasks() {
    // Both contexts are cancelled before either join, so the tasks wind down side by side.
    // Endpoint tasks already handed to the executor are not waited for here; those that have not
    // begun see the ended context and return. Resetting the cancel functions allows a repeated
    // call.
    if (collectionCtxCancel_) collectionCtxCancel_();
    if (discoveryCtxCancel_) discoveryCtxCancel_();
    if (collectionTask_.joinable()) collectionTask_.join();
    if (discoveryTask_.joinable()) discoveryTask_.join();
    collectionCtxCancel_ = nullptr;
    discoveryCtxCancel_ = nullptr;
    isCollecting_ = false;
  }

  // The caller holds collectorMux_ for writing.
  void startDataCollection() {
    // Each early return leaves isCollecting_ false and no task running. Writing discovery_ without
    // regard to the discovery task is possible because this runs only while no task exists: either
    // none was started or stopTasks has joined it.
    const auto& logger = Loggers().Logger();
    auto [discoveryCtx, discoveryCancel] = base::WithCancel(config_.ctx);
    discoveryCtxCancel_ = std::move(discoveryCancel);
    if (config_.sltsa == nullptr) {
      logger.Error("Failed to extract slt ip & port . sltsa instance is nil");
      return;
    }
    const std::string port = std::to_string(config_.sltsa->Port);
    auto [url, urlErr] =
        pnet::ConstructHostEndpointUrl("https", config_.sltsa->Host, port, durvDiscoveryPath);
    if (urlErr) {
      logger.Error("Failed to construct SLT endpoint URL for durv data collector",
                   plogger::String("hostname", config_.sltsa->Host), plogger::String("port", port),
                   plogger::String("path", std::string(durvDiscoveryPath)), plogger::Err(urlErr));
      return;
    }
    // The client is made on the first successful start and kept for later ones, while the URL is
    // built again each time.
    if (discovery_.client == nullptr) {
      auto [client, clientErr] = newDiscoveryClient(config_.sltsa->Host, config_.discoveryRootCAs);
      if (clientErr) {
        logger.Error("Failed to make the client of the DURV discovery service",
                     plogger::Err(clientErr));
        return;
      }
      discovery_.client = std::move(client);
    }
    discovery_.discoveryURL = std::move(url);
    logger.Info("Start Durv Discovery and Data Collection");
    // The task uses `this`, which stays valid because the destructor joins it before any member is
    // destroyed.
    discoveryTask_ = std::jthread(util::recoverable::Func(
        [this, ctx = std::move(discoveryCtx)] {
          startDiscoveryAndUpdateEndpointDetail(ctx, discovery_, *table_);
        },
        config_.actionOnPanic));
    auto [collectionCtx, collectionCancel] = base::WithCancel(config_.ctx);
    collectionCtxCancel_ = std::move(collectionCancel);
    // Ticking from here, so that the seconds count from the start.
    auto ticker = std::make_shared<base::Ticker>(tickerInterval, *config_.clock);
    collectionTask_ = std::jthread(util::recoverable::Func(
        [this, ctx = std::move(collectionCtx), ticker = std::move(ticker)] {
          collectDataForInterval(ctx, *ticker);
        },
        config_.actionOnPanic));
    // Set last, when both tasks have been started.
    isCollecting_ = true;
  }

  // Runs until the receive fails, as it does when the context ends. The endpoint work is only
  // handed out here, so a slow endpoint does not hold up the next tick.
  void collectDataForInterval(const base::Context& ctx, base::Ticker& ticker) {
    for (;;) {
      base::RecvResult<base::Time> tick = ticker.C().Recv(ctx);
      if (!tick.ok()) break;
      const int64_t second = base::UnixSeconds(*tick.item);
      for (int64_t interval : collectionIntervals) {
        // The key pairs an interval with the current offset within it. Were 30 an interval, second
        // 125 would ask for offset 5, and so would seconds 155 and 185: an endpoint under that key
        // comes up once per interval.
        collectDataForEndpoints(ctx, computeKey(interval, second % interval));
      }
      // Called after every interval of the second has been gone through; it may be empty.
      if (config_.tickHandled) config_.tickHandled(second);
    }
    Loggers().Logger().Info("Shutting Down Data Collection for intervals");
    ticker.Stop();
  }

  void collectDataForEndpoints(const base::Context& ctx, const std::string& key) {
    if (ctx.IsDone()) {
      Loggers().Logger().Info("Shutting Down Data Collection For Sub-Interval",
                              plogger::String("Interval-offset", key));
      return;
    }
    for (std::string& endpoint : table_->endpointsDueUnder(key)) {
      // The context and the endpoint's name are copied into the task, which may outlast this loop.
      base::Error err = endpointTasks_.Run(
          [this, ctx, endpoint] { collectAndPostDataForEndpoint(ctx, endpoint); });
      if (err) {
        // Only the system refusing a thread keeps a due collection from running.
        Loggers().Logger().Error("Could not start the DURV data collection for an endpoint",
                                 plogger::String("endpoint", endpoint), plogger::Err(err));
      }
    }
  }

  // Puts together an endpoint's address, token and provider details from the table, borrows a
  // provider for them, runs one query and posts the answer. A failure at any step is logged and
  // ends this round only; the endpoint is tried again when it is next due.
  void collectAndPostDataForEndpoint(const base::Context& ctx, const std::string& endpoint) {
    const auto& logger = Loggers().Logger();
    // Checked again because collection may have been stopped between handing the task over and its
    // start.
    if (ctx.IsDone()) {
      logger.Info("Shutting Down Data Collection & Posting For endpoint",
                  plogger::String("Endpoint", endpoint));
      return;
    }
    logger.Debug("collecting data for endpoint", plogger::String("endpoint", endpoint));
    auto [host, hostErr] = table_->getHostDetailsForEndpoint(endpoint);
    if (hostErr) {
      logger.Error("Did not find host to collect DURV data for this endpoint",
                   plogger::String("endpoint", endpoint));
      return;
    }
    auto [token, tokenErr] = table_->getBearerTokenForEndpoint(endpoint);
    if (tokenErr) {
      logger.Error("get bearer token for endpoint failed", plogger::String("endpoint", endpoint),
                   plogger::Err(tokenErr));
      return;
    }
    auto [provider, providerErr] = table_->getProviderDetailsForEndpoint(endpoint);
    if (providerErr) {
      logger.Error("Received error while building durv resource", plogger::Err(providerErr),
                   plogger::String("Endpoint", endpoint));
      return;
    }
    auto durv = std::make_shared<slthelper::Durv>();
    // Copied here, since the id value is moved away when the resource id is built below.
    durv->IdValue = provider.IDValue;
    durv->DNSName = std::move(host.hostName);
    durv->Port = std::move(host.port);
    durv->Endpoint = endpoint;
    durv->BearerToken = std::move(token);
    durv->Scheme = std::move(host.scheme);
    const pcommon::RsrcId rsrcId =
        pcommon::GetRsrcId(provider.Type, std::move(provider.IDValue), std::move(provider.Scheme));
    // The object is handed over as a pointer to const and is not changed afterwards.
    auto [proxy, poolErr] = config_.providerPool->GetByObj(
        rsrcId, std::shared_ptr<const slthelper::Durv>(std::move(durv)),
        propool::usage::NotCategorized);
    if (poolErr) {
      logger.Error("Received error while getting the provider Instance for durv endpoint",
                   plogger::Err(poolErr), plogger::String("Endpoint", endpoint));
      return;
    }
    // Derived from the manager's context and not from `ctx`, so stopping the collection does not
    // cut off a query under way; it ends by itself, by the timeout or with the manager.
    auto [queryCtx, releaseQuery] =
        base::WithTimeout(config_.ctx, executeQueryTimeout, *config_.clock);
    auto [result, queryErr] = proxy->ExecuteQuery(queryCtx, statsprovider::QueryID{});
    // Releases the timeout as soon as the query is done, before the encoding and posting.
    releaseQuery();
    if (queryErr) {
      telemetry_.errorExecutingQueryCountInc();
      logger.Error("Received error while getting the data for durv endpoint",
                   plogger::Err(queryErr), plogger::String("Endpoint", endpoint));
      return;
    }
    telemetry_.successExecuteQueryCountInc();
    auto [text, encodeErr] = base::json::Marshal(result);
    if (encodeErr) {
      logger.Error("Error occurred while marshaling durv data", plogger::Err(encodeErr));
      return;
    }
    logger.Debug("Successfully got the data", plogger::String("Endpoint", endpoint),
                 plogger::Any("durvData", text));
    // The encoded result travels as one JSON string value, not as a nested object. The id is a
    // local of this method, so the pointer is valid only during the call.
    if (config_.streamDataHandler->PostData(&rsrcId, base::json::Value::String(text))) {
      telemetry_.successPostDataCountInc();
      return;
    }
    logger.Error("Could not post the data successfully");
    // A refused post is counted and its data dropped; there is no second attempt.
    telemetry_.dataSpillDuringPostDataCountInc();
  }

  const durvDataCollectorConfig config_;
  const durvTelemetry telemetry_;
  const std::shared_ptr<durvEndpointTable> table_;
  // Set while no task runs; the discovery task reads it.
  durvDiscoveryConfig discovery_;
  // Guards the collecting flag, the id set, both cancel functions and both thread handles.
  base::RwLock collectorMux_;
  bool isCollecting_ = false;
  std::set<dbs::DbID> acqSpecIds_;
  base::CancelFunc discoveryCtxCancel_;
  base::CancelFunc collectionCtxCancel_;
  std::jthread discoveryTask_;
  std::jthread collectionTask_;
  // Last: its tasks use the members above and end first.
  base::ElasticExecutor endpointTasks_;
};

}  // namespace

// Takes the manager's own `ctx` in place of config.Ctx, so that destroying the Handle reaches this
// collector too. A timeout of zero or less becomes the default, and the null table makes the
// collector build its own.
durvDataCollectorConfig durvConfigOf(const Config& config, const base::Context& ctx) {
  return {
      .providerPool = config.ProviderPool,
      .inventory = config.Inventory,
      .streamDataHandler = config.StreamDataHandler,
      .ctx = ctx,
      .actionOnPanic = config.ActionOnPanic,
      .discoveryIntervalInSecs = config.DurvDiscoveryInterval,
      .sltsa = config.Sltsa,
      .runtimeEnv = config.RuntimeEnv,
      .discoveryRootCAs = config.DurvDiscoveryRootCAs,
      .discoveryRequestTimeout = config.DurvDiscoveryTimeout > base::Duration::zero()
                                     ? config.DurvDiscoveryTimeout
                                     : defaultDiscoveryRequestTimeout,
      .clock = config.Clock,
      .endpoints = nullptr,
      .tickHandled = nullptr,
  };
}

// The interval has to be settled before construction, because the constructor copies it into the
// discovery settings.
std::shared_ptr<collectorTypeInterface> initDurvDataCollector(durvDataCollectorConfig c) {
  Loggers().Logger().Info("Init Durv DATA Collector");
  // A negative interval would ask the service without pause.
  if (c.discoveryIntervalInSecs <= 0) c.discoveryIntervalInSecs = defaultDiscoveryIntervalInSecs;
  return std::make_shared<durvDataCollector>(std::move(c));
}

}  // namespace peldor::collectionmgr
