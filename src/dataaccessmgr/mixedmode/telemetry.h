// The mode's two counters of synchronisation runs, one per cached table group. Each is
// incremented at the start of every synchronisation of its group, so both read 1 after
// start-up and grow by one per re-synchronisation. Safe from any thread.
#pragma once

#include <memory>

namespace peldor::dataaccessmgr::mixedmode {

class telemetry {
 public:
  virtual ~telemetry() = default;
  virtual void acqSpecEndpointsSyncCountInc() = 0;
  virtual void counterSetsSyncCountInc() = 0;
};

// "mixedmode.acqSpec-endpoints-sync-count" and "mixedmode.countersets-sync-count".
std::shared_ptr<telemetry> newTelemetry();

}  // namespace peldor::dataaccessmgr::mixedmode
