#include "oaprestserver/restapi/server.h"

#include "oaprestserver/restapi/logger.h"

namespace peldor::oaprestserver::restapi {

OapPeldorAPI NewOapPeldorAPI() { return {}; }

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

}  // namespace peldor::oaprestserver::restapi
