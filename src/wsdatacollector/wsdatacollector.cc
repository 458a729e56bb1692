#include "wsdatacollector/wsdatacollector.h"

#include "plogger/field.h"
#include "wsdatacollector/logger.h"

namespace peldor::wsdatacollector {

void StartObsDataCollector(const base::Context&, const Config& config) {
  Loggers().Logger().Info("Observability data collector started",
                          plogger::String("endpoint", config.ObsEndpointUrl));
}

}  // namespace peldor::wsdatacollector
