// The agent REST API's handlers: liveness (from the health monitor), readiness and metrics.
// Until the agent REST server serves HTTP, AddHandlers only checks and keeps what they answer
// from.
#pragma once

#include <memory>

#include "healthmonitor/healthmonitor.h"
#include "oaprestserver/restapi/server.h"
#include "tracing/tracing.h"

namespace peldor::oaprestserver::handlers {

// Logs at panic level "Error: Arguments cannot be nil, interface implementations cannot be nil"
// (and so throws) when an argument is absent.
void AddHandlers(restapi::OapPeldorAPI& api, std::shared_ptr<healthmonitor::Interface> monitor,
                 std::shared_ptr<tracing::TraceHelper> traceHelper);

}  // namespace peldor::oaprestserver::handlers
