// Tee: one sink whose reports reach two others, the first before the second.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "torvane/dal25/progress/report.h"

namespace peldor::torvane::dal25::progress {

// A sink whose Sink asks both sinks for their queues and makes a new one, served by a task that
// hands every report to the first queue and then to the second, each hand-over waiting until
// the report is taken or `ctx` ends (the report is then dropped). When the new queue is closed,
// or `ctx` has ended, the task closes the second queue, then the first, and ends.
//
// The tee owns its tasks and the two sinks. Destroying it closes the queues it made and waits
// for its tasks, which first finish handing over what they hold: a consumer that never takes
// its reports keeps it waiting until `ctx` ends, as it keeps the producer waiting. Producers
// send with the same context, so none waits on a tee that ended with it.
std::shared_ptr<Sinker> Tee(std::shared_ptr<Sinker> first, std::shared_ptr<Sinker> second,
                            base::Context ctx = base::Context::Background());

}  // namespace peldor::torvane::dal25::progress
