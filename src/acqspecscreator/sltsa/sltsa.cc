/*
 * Passes the contexts, helper, specs and shutdown signal on to the package's internal handler,
 * runs it on the system clock, and drops the panic action, whose parameter stays unnamed because
 * nothing reads it.
 */
#include "acqspecscreator/sltsa/sltsa.h"

#include <utility>

#include "acqspecscreator/sltsa/handler.h"

namespace peldor::acqspecscreator::sltsa {

void HandleSltsaAcqSpecs(const base::Context& ctx, const base::Context& deletionCtx,
                         std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                         std::vector<dbs::AcqSpec> acqSpecs, util::recoverable::ActionOnPanic,
                         base::DoneSignal shutdown) {
  handleSltsaAcqSpecs(ctx, deletionCtx, std::move(sltsaHelper), std::move(acqSpecs),
                      std::move(shutdown), base::SystemClock());
}

}  // namespace peldor::acqspecscreator::sltsa
