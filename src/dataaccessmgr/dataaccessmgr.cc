/*
 * Builds and shuts down the object that fronts the core, state and time-series stores. Start
 * chooses a mode, takes the three sides it returns and wraps them in a manager, whose base class
 * forwards the ordinary operations while the class here overrides closing and health. CloseDBs
 * keeps a fixed sequence: the partition-drop task, then core, state and time series, then the
 * mixed mode's own shutdown.
 */
#include "dataaccessmgr/dataaccessmgr.h"

#include <mutex>
#include <utility>

#include "base/strings/strings.h"
#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dataaccessmgr/forwarding_data_access.h"
#include "dataaccessmgr/logger.h"
#include "dataaccessmgr/mixedmode/mixed_mode.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr {
namespace {

// One lock for the whole process, not one per manager: while one manager closes, including its
// wait for running work, no other can start or run CloseDBs. It is not recursive, so code called
// under it must not call Start or CloseDBs.
std::mutex mux;

class DataAccessMgr final : public forwardingDataAccess {
 public:
  DataAccessMgr(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                std::shared_ptr<dataaccess::TsDataAccessInterface> ts, bool isEnvSLTSA,
                std::shared_ptr<dbsprocs::DbsProcesses> partitionDrops)
      : forwardingDataAccess(std::move(core), std::move(state), std::move(ts)),
        isEnvSLTSA_(isEnvSLTSA),
        partitionDrops_(std::move(partitionDrops)) {}

  base::Error CloseCoreDB() override {
    if (!coreData_) return {};
    return logCloseFailure(coreData_->CloseCoreDB(), "Error closing coredata access interface.");
  }
  base::Error CloseSttDB() override {
    if (!stateData_) return {};
    return logCloseFailure(stateData_->CloseSttDB(), "Error closing statedata access interface.");
  }
  base::Error CloseTsDB(const std::function<void()>& preCloseChores) override {
    if (!tsData_) return {};
    return logCloseFailure(tsData_->CloseTsDB(preCloseChores),
                           "Error closing tsdata access interface.");
  }

  base::Error CloseDBs() override {
    std::lock_guard lock(mux);
    // A drop in progress finishes before the time-series store closes under it.
    partitionDrops_.reset();
    // Collected with |= and not ||, so a store is closed even when the one before it failed: a
    // failing state close still leaves the time-series close to run.
    bool failed = false;
    failed |= static_cast<bool>(CloseCoreDB());
    failed |= static_cast<bool>(CloseSttDB());
    failed |= static_cast<bool>(CloseTsDB([] {}));
    if (isEnvSLTSA_) mixedmode::Shutdown();
    // Says only that something failed; which store and why is in the log.
    if (failed) return base::Error::New("Error closing data access interface");
    return {};
  }

  pcommon::HealthStatus GetHealth() override {
    // The time-series side has no part in the health, and the state side is not asked once the
    // core is found unhealthy.
    if (coreData_->GetCoreDatastoreHealth() == pcommon::HealthStatus_HEALTHY &&
        stateData_->GetStateDatastoreHealth() == pcommon::HealthStatus_HEALTHY) {
      return pcommon::HealthStatus(pcommon::HealthStatus_HEALTHY);
    }
    return pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY);
  }

 private:
  static base::Error logCloseFailure(base::Error err, std::string_view msg) {
    if (err) Loggers().Logger().Error(msg, plogger::Err(err));
    return err;
  }

  const bool isEnvSLTSA_;
  // Kept for its lifetime alone, and null in cache mode. CloseDBs drops this reference to end the
  // task, which works only while nobody else holds another.
  std::shared_ptr<dbsprocs::DbsProcesses> partitionDrops_;
};

}  // namespace

std::shared_ptr<dataaccess::DataAccessInterface> newDataAccessMgr(
    std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
    std::shared_ptr<dataaccess::TsDataAccessInterface> ts, bool isEnvSLTSA,
    std::shared_ptr<dbsprocs::DbsProcesses> partitionDrops) {
  return std::make_shared<DataAccessMgr>(std::move(core), std::move(state), std::move(ts),
                                         isEnvSLTSA, std::move(partitionDrops));
}

std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context& ctx,
                                                       const Config& config) {
  Loggers().Logger().Info("Instantiating dataaccesmgr.",
                          plogger::String("RuntimeEnv", config.RuntimeEnv));
  std::lock_guard lock(mux);
  Loggers().Logger().Info("Dataaccesmgr not initialized");
  // Trimming serves this test alone; the cache mode gets the value as given. A lone tab selects
  // mixed mode, while the agent environment's name with a trailing space selects cache mode but,
  // not matching exactly, gets no state database.
  if (!base::strings::TrimSpace(config.RuntimeEnv).empty()) {
    Loggers().Logger().Info(
        "Instantiating dataaccesmgr in cache only mode in non-SLTSA environments");
    cachemode::Stores s = cachemode::Start(ctx, config.RuntimeEnv);
    return newDataAccessMgr(std::move(s.core), std::move(s.state), std::move(s.ts), false);
  }
  Loggers().Logger().Info("Instantiating dataaccesmgr in SLTSA mode");
  mixedmode::Options options;
  options.resyncWaitOnClose = config.ResyncWaitOnClose;
  mixedmode::Stores s = mixedmode::Start(ctx, config.DbsConfig, options);
  return newDataAccessMgr(std::move(s.core), std::move(s.state), std::move(s.ts), true,
                          std::move(s.partitionDrops));
}

}  // namespace peldor::dataaccessmgr
