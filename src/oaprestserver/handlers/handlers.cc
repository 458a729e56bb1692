#include "oaprestserver/handlers/handlers.h"

#include "oaprestserver/restapi/logger.h"

namespace peldor::oaprestserver::handlers {

void AddHandlers(restapi::OapPeldorAPI&, std::shared_ptr<healthmonitor::Interface> monitor,
                 std::shared_ptr<tracing::TraceHelper> traceHelper) {
  if (!monitor || !traceHelper) {
    restapi::Loggers().Logger().Panic(
        "Error: Arguments cannot be nil, interface implementations cannot be nil");
  }
  restapi::Loggers().Logger().Debug("Agent REST handlers added");
}

}  // namespace peldor::oaprestserver::handlers
