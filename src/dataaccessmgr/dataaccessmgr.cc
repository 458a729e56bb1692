#include "dataaccessmgr/dataaccessmgr.h"

#include <mutex>

#include "dataaccessmgr/logger.h"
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

}  // namespace

std::shared_ptr<dataaccess::DataAccessInterface> Start(const base::Context&, const Config& config) {
  std::lock_guard lock(startMu);
  Loggers().Logger().Info("Instantiating dataaccesmgr.",
                          plogger::String("RuntimeEnv", config.RuntimeEnv));
  if (!util::TrimSpace(config.RuntimeEnv).empty()) {
    Loggers().Logger().Info(
        "Instantiating dataaccesmgr in cache only mode in non-SLTSA environments");
  } else {
    Loggers().Logger().Info("Instantiating dataaccesmgr in SLTSA mode");
  }
  return std::make_shared<InertDataAccess>();
}

}  // namespace peldor::dataaccessmgr
