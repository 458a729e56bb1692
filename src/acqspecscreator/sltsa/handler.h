// HandleSltsaAcqSpecs with its clock given, for tests that drive the retry waits.
#pragma once

#include <memory>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dbs/records/acqspec.h"
#include "slthelper/slthelper.h"

namespace peldor::acqspecscreator::sltsa {

// The wait between failed creations of one spec.
inline constexpr base::Duration sleepBeforeRetry = std::chrono::seconds(60);

// As HandleSltsaAcqSpecs; the waits between creations run on `clock`.
void handleSltsaAcqSpecs(const base::Context& ctx, const base::Context& deletionCtx,
                         std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                         std::vector<dbs::AcqSpec> acqSpecs, base::DoneSignal shutdown,
                         base::Clock& clock);

}  // namespace peldor::acqspecscreator::sltsa
