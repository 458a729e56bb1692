// The controller's telemetry, created once when it starts so every name is exported from then on.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::stats_controller {

struct telemetry {
  telemetry();

  std::shared_ptr<introspect::Counter> dataChanneled;
  std::shared_ptr<introspect::Counter> dataSpilledOut;
  std::shared_ptr<introspect::Counter> dataPostArgNil;
  std::shared_ptr<introspect::Counter> tsdbFlushBuffersError;
  std::shared_ptr<introspect::Counter> snapshotsDropped;
  std::shared_ptr<introspect::Counter> cdfPostSpilledOut;
  std::shared_ptr<introspect::Counter> oapDataPostSpilledOut;
};

}  // namespace peldor::stats_controller
