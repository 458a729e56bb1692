// The wiring of the resource manager and the provider manager, which the pool asks for the
// attributes of the providers it makes.
#include <chrono>
#include <functional>
#include <memory>

#include "acqspecscreator/acqspecscreator.h"
#include "main/component_configs.h"
#include "main/setup_common_modules.h"
#include "main/startup_process.h"

namespace peldor {

using namespace std::chrono_literals;

void StartupProcess::StartResourceManager() {
  auto cancel = Background();
  resources_ = prm::Start(ctx_, inventory_.inventory, action_);
  // The type managers' trackers clean up on the management server in their last passes, so
  // they have to end before the inventory logs out: the resource manager lets go of them once
  // its tasks have ended.
  steps_.Defer("cancel resource manager", [cancel, stopped = resources_.stopped] {
    cancel();
    stopped.Wait();
  });
}

ppm::Handles StartupProcess::StartProviderManager() {
  std::function<void()> refresh = [] {};
  if (agent_) refresh = acqspecscreator::GetFuncToSignalProvidersRefresh();

  ppm::Configuration c = providerManagerConfigOf(config_);
  c.Inventory = inventory_.inventory;
  c.HostTracker = hostTracker_;
  c.ProviderPool = pool_;
  c.Statedb = data_;
  c.ConfigActionOnPanic = action_;
  c.SignalProvidersRefreshFunc = refresh;
  auto cancel = Background();
  ppm::Handles pm = ppm::Start(ctx_, c);
  providerManager_ = pm.manager;
  steps_.Defer("wait for provider manager", [cancel, join = pm.join] {
    cancelAndWait(cancel, join.Shutdown, 60s, "Received Provider Manager's shutdown.",
                  "The Provider Manager did not shutdown soon enough.");
  });
  // Weakly: the manager holds the pool, and a strong hold back would keep both, with the
  // manager's threads, alive past the end of the run (`providerManager_` keeps it until then).
  pool_->RegisterObjSupplier([weak = std::weak_ptr(pm.manager)](const pcommon::RsrcId& id) {
    std::shared_ptr<ppm::Interface> manager = weak.lock();
    return manager ? manager->GetAttributesByRsrcID(id) : nullptr;
  });
  return pm;
}

}  // namespace peldor
