// The appliance acquisition-spec client: in the agent environment of the "onprem" provider it
// creates a fixed set of acquisition specs on the peer instance of the service that runs on the
// management appliance (through that instance's public acquisition-specs API), remembers the id
// of every spec it created or found already there, and deletes them all at shutdown.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/sync/context.h"
#include "base/sync/done.h"
#include "dbs/records/acqspec.h"
#include "slthelper/slthelper.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator::sltsa {

// Creates `acqSpecs` on the appliance in list order, each retried until it is settled or `ctx`
// ends. Once `ctx` has ended and the creating steps have stopped, deletes every remembered spec
// with calls bound to `deletionCtx` (not to `ctx`), then closes `shutdown`. Blocks until all of
// that is done: the caller runs it as a task of its own. Ending `deletionCtx` abandons the
// deletions still to come, so a caller that gives up waiting for `shutdown` can end them.
// `actionOnPanic` is not used: a panic inside a call is recovered silently and counts as a
// failed call. A client that cannot be built (bad trusted roots or endpoint URL) ends the
// process.
void HandleSltsaAcqSpecs(const base::Context& ctx, const base::Context& deletionCtx,
                         std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                         std::vector<dbs::AcqSpec> acqSpecs,
                         util::recoverable::ActionOnPanic actionOnPanic, base::DoneSignal shutdown);

// The type of HandleSltsaAcqSpecs, for a caller that keeps it in a replaceable variable.
using HandleSltsaAcqSpecsFunc = std::function<void(
    const base::Context& ctx, const base::Context& deletionCtx,
    std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper, std::vector<dbs::AcqSpec> acqSpecs,
    util::recoverable::ActionOnPanic actionOnPanic, base::DoneSignal shutdown)>;

}  // namespace peldor::acqspecscreator::sltsa
