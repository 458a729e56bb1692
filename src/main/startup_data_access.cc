// The wiring of the stores: the data-access manager, which opens the relational stores in mixed
// mode, and the order in which they close.
#include <chrono>

#include "main/component_configs.h"
#include "main/setup_common_modules.h"
#include "main/startup_process.h"

namespace peldor {

using namespace std::chrono_literals;

void StartupProcess::StartDataAccess() {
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

}  // namespace peldor
