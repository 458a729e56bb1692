// Keeps a smoothed health status of the datastore so that a liveness probe is answered at once,
// without touching the stores. A task samples the datastore's health every SampleInterval, each
// sample bounded by Timeout, keeps the last five samples and reports HEALTHY while any of them
// is healthy (and during the first five samples). Each sample comes from a query its own round
// started; an answer that comes after its round's time-out is not used. The query runs on a
// worker the monitor owns, and a datastore that hangs holds at most one query: a round that
// finds the earlier query still running waits, within its own time-out, for it to end before it
// asks anew. Dropping the monitor ends its task and waits for a query in progress.
//
// GetHealth is safe from any thread and never waits for a sample.
#pragma once

#include <chrono>
#include <memory>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "dataaccess/dataaccess.h"
#include "pcommon/health_status.h"
#include "util/recoverable/recoverable.h"

namespace peldor::healthmonitor {

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic;
  std::shared_ptr<dataaccess::DataAccessInterface> Datastore;
  // The gateway variant reports HEALTHY always and samples nothing.
  bool IsGateway = false;

  base::Clock* clock = &base::SystemClock();
  base::Duration SampleInterval = std::chrono::seconds(30);
  base::Duration Timeout = std::chrono::seconds(30);
};

class Interface {
 public:
  virtual ~Interface() = default;
  virtual pcommon::HealthStatus GetHealth() = 0;
};

// Starts the monitoring task, which ends with `ctx` or when the monitor is dropped, whichever
// comes first; dropping the monitor waits for the task and for a datastore query in progress.
// Throws base::Panic "Error: Arguments cannot be nil, interface implementations cannot be nil" when
// a datastore monitor has no datastore.
std::shared_ptr<Interface> Start(const base::Context& ctx, Config config);

}  // namespace peldor::healthmonitor
