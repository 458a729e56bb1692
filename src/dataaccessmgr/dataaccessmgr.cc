#include "dataaccessmgr/dataaccessmgr.h"

#include <mutex>
#include <utility>

#include "dataaccessmgr/logger.h"
#include "dataaccessmgr/mixed_mode.h"
#include "dbs/dbs_start.h"
#include "plogger/field.h"
#include "util/trim_space.h"

namespace peldor::dataaccessmgr {
namespace {

std::mutex startMu;

class InertDataAccess final : public dataaccess::DataAccessInterface {
 public:
  pcommon::HealthStatus GetHealth() override {
    return pcommon::HealthStatus(pcommon::HealthStatus_HEALTHY);
  }
  base::Error CloseDBs() override { return {}; }
};

class DataAccessMgr final : public dataaccess::DataAccessInterface {
 public:
  explicit DataAccessMgr(std::shared_ptr<MixedMode> mixed) : mixed_(std::move(mixed)) {}

  pcommon::HealthStatus GetHealth() override {
    const pcommon::HealthStatus unhealthy(pcommon::HealthStatus_UNHEALTHY);
    if (mixed_->CoreDB().GetCoreDatastoreHealth() != pcommon::HealthStatus_HEALTHY) {
      return unhealthy;
    }
    if (mixed_->StateDB().GetStateDatastoreHealth() != pcommon::HealthStatus_HEALTHY) {
      return unhealthy;
    }
    return pcommon::HealthStatus(pcommon::HealthStatus_HEALTHY);
  }

  base::Error CloseDBs() override {
    std::lock_guard lock(mu_);
    bool failed = false;
    if (base::Error err = mixed_->CoreDB().CloseCoreDB()) {
      Loggers().Logger().Error("Error closing coredata access interface.", plogger::Err(err));
      failed = true;
    }
    if (base::Error err = mixed_->StateDB().CloseSttDB()) {
      Loggers().Logger().Error("Error closing statedata access interface.", plogger::Err(err));
      failed = true;
    }
    if (base::Error err = mixed_->CloseTsDB([] {})) {
      Loggers().Logger().Error("Error closing tsdata access interface.", plogger::Err(err));
      failed = true;
    }
    // The PostgreSQL server runs outside the program: this releases nothing but is the place
    // where a server of the program's own would stop.
    dbs::ShutDown();
    if (failed) return base::Error::New("Error closing data access interface");
    return {};
  }

 private:
  std::mutex mu_;
  std::shared_ptr<MixedMode> mixed_;
};

}  // namespace

std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context& ctx,
                                                       const Config& config) {
  std::lock_guard lock(startMu);
  Loggers().Logger().Info("Instantiating dataaccesmgr.",
                          plogger::String("RuntimeEnv", config.RuntimeEnv));
  if (!util::TrimSpace(config.RuntimeEnv).empty()) {
    Loggers().Logger().Info(
        "Instantiating dataaccesmgr in cache only mode in non-SLTSA environments");
    return std::make_shared<InertDataAccess>();
  }
  Loggers().Logger().Info("Instantiating dataaccesmgr in SLTSA mode");
  return std::make_shared<DataAccessMgr>(StartMixedMode(ctx, config.DbsConfig));
}

}  // namespace peldor::dataaccessmgr
