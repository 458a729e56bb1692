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
  // Executions the executor refused because its queue was full.
  std::shared_ptr<introspect::Counter> executionsRefused;
  // Executions and retry attempts handed to the executor that have not ended yet, waiting for a
  // worker or running. It rises before the due ones are counted and falls only once an
  // execution's outcome is counted, so a reader that sees it at zero has seen every counted
  // execution end (posted, spilled, failed, not found or refused).
  std::shared_ptr<introspect::Gauge> executionsInProgress;
  // The last second (Unix time) whose due queries have been handed out, set once they are
  // counted: tells a reader of the due count which seconds it covers.
  std::shared_ptr<introspect::Gauge> lastSecondHandled;
};

}  // namespace peldor::sampling_manager
