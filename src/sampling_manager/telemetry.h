// The manager's telemetry, created once when it starts so every name is exported from then on.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::sampling_manager {

struct telemetry {
  telemetry();

  std::shared_ptr<introspect::Summary> queriesToExecute;
  std::shared_ptr<introspect::Counter> queriesRetry;
  std::shared_ptr<introspect::Counter> spillPostData;
  std::shared_ptr<introspect::Counter> queriesNotFound;
  std::shared_ptr<introspect::Counter> queriesExceedingTTL;
};

}  // namespace peldor::sampling_manager
