// The manager's six metrics. Their names join "streammgr" and the metric's name with no dot
// between them, so the registry knows them as "streammgrclient_handler_count" and so on.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::streammgr {

struct telemetry {
  // PostData queued a message.
  std::shared_ptr<introspect::Counter> successPostData;
  // PostData found the manager's queue full.
  std::shared_ptr<introspect::Counter> spillData;
  // A client refused a result during dispatch.
  std::shared_ptr<introspect::Counter> spillPostDataToClient;
  // Registered clients: +1 per registration, -1 per removal by replacement or closure.
  std::shared_ptr<introspect::Gauge> clientHandlerCount;
  // A result entered a client's queue.
  std::shared_ptr<introspect::Counter> clientHandlerSuccessPostData;
  // A client's queue was full.
  std::shared_ptr<introspect::Counter> clientHandlerSpillData;
};

// The handles on the process's metrics; every call returns handles on the same metrics.
telemetry newTelemetry();

}  // namespace peldor::streammgr
