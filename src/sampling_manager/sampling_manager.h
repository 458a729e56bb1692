// The sampling manager: executes the realised queries on their one-second schedule. Until the
// component lands this is an inert stand-in: it logs that it started, keeps no state and ends with
// its context.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "propool/propool.h"
#include "qcontroller/qcontroller.h"
#include "stats_controller/stats_controller.h"
#include "util/recoverable/recoverable.h"

namespace peldor::sampling_manager {

struct Configuration {
  util::recoverable::ActionOnPanic ActionOnPanic;
  std::shared_ptr<qcontroller::Interface> QueryCntlr;
  std::shared_ptr<propool::ProviderProxyPool> ProPool;
  std::shared_ptr<stats_controller::Interface> StatsCntlr;
};

// Throws base::Panic "Error: Bad parameters" on an absent member.
void Start(const base::Context& ctx, const Configuration& config);

}  // namespace peldor::sampling_manager
