// The default-spec creator: in the agent environment it keeps default acquisition specs in line
// with the inventory. Elsewhere it starts nothing and its shutdown signal is closed from the
// start. Until it lands, the agent environment gets an inert stand-in whose signal closes when
// its context ends.
#pragma once

#include <memory>
#include <string>

#include "acqspecmgr/acqspecmgr.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "ppm/ppm.h"
#include "slthelper/slthelper.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator {

struct Config {
  int IntervalInSeconds = 0;
  std::string RuntimeEnv{};
  std::shared_ptr<acqspecmgr::Interface> AcqSpecMgr{};
  std::shared_ptr<ppm::Interface> ProviderManager{};
  std::shared_ptr<slthelper::SLTSAHelper> SltsaHelper{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::string OapProviderID{};
};

// Returns the creator's shutdown signal, closed when its task has ended.
base::DoneSignal StartAcquisitionSpecsSythesis(const base::Context& ctx, const Config& config);

// Asks the creator to look at the providers again; never blocks.
void signalProvidersRefresh();

}  // namespace peldor::acqspecscreator
