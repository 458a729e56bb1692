#include "rest/restapi/server.h"

#include "rest/restapi/logger.h"

namespace peldor::rest::restapi {

PeldorAPI NewPeldorAPI() { return {}; }

base::Error Server::Serve() {
  shutdown_.HandleInterrupts([] { Loggers().Logger().Info("Shutting down... "); },
                             [] { Loggers().Logger().Info("Server already shutting down"); });
  Loggers().Logger().Debug("Server waits for its shutdown signal");
  shutdown_.Raised().Wait();
  return {};
}

base::Error Server::Shutdown() {
  shutdown_.Shutdown();
  return {};
}

}  // namespace peldor::rest::restapi
