#include "dataaccessmgr/cachemode/cache_mode.h"

#include <utility>

#include "dataaccessmgr/cachemode/logger.h"
#include "dataaccessmgr/cachemode/unsupported.h"

namespace peldor::dataaccessmgr::cachemode {
namespace {

// The cache's core side under the group locks; the close is the mode's own.
class cacheModeCore final : public grouplocks::LockedCore {
 public:
  using LockedCore::LockedCore;

  base::Error CloseCoreDB() override {
    if (!inner_) return {};
    Loggers().Logger().Info("Closing CoreDB in cache only mode");
    return inner_->CloseCoreDB();
  }
};

class cacheModeState final : public grouplocks::LockedState {
 public:
  using LockedState::LockedState;

  base::Error CloseSttDB() override {
    if (!inner_) return {};
    Loggers().Logger().Info("Closing StateDB in cache only mode");
    return inner_->CloseSttDB();
  }
};

}  // namespace

Stores newCacheMode(std::shared_ptr<dataaccess::CoreDataAccessInterface> core,
                    std::shared_ptr<dataaccess::StateDataAccessInterface> state,
                    std::shared_ptr<grouplocks::Locks> locks) {
  return {std::make_shared<cacheModeCore>(std::move(core), locks),
          std::make_shared<cacheModeState>(std::move(state), locks),
          NewUnsupportedStores(pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY))};
}

Stores Start(const base::Context& ctx, std::string_view runTimeEnv,
             const cache::Options& cacheOptions) {
  std::shared_ptr<cache::Cache> c = cache::Start(ctx, runTimeEnv, cacheOptions);
  if (!c) Loggers().Logger().Panic("Couldn't instantiate cache only mode in non-SLTSA environment");
  // Without a state database (any environment but exactly the agent one) the state side holds
  // nothing: its operations answer "Unsupported" and its health is unhealthy.
  std::shared_ptr<dataaccess::StateDataAccessInterface> state =
      c->stateDB() ? std::shared_ptr<dataaccess::StateDataAccessInterface>(c)
                   : NewUnsupportedStores(pcommon::HealthStatus(pcommon::HealthStatus_UNHEALTHY));
  return newCacheMode(c, std::move(state), std::make_shared<grouplocks::Locks>());
}

}  // namespace peldor::dataaccessmgr::cachemode
