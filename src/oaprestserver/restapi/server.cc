#include "oaprestserver/restapi/server.h"

#include "oaprestserver/restapi/logger.h"
#include "pnet/serve_until_shutdown.h"

namespace peldor::oaprestserver::restapi {

OapPeldorAPI NewOapPeldorAPI() { return {}; }

base::Error Server::Serve() {
  pnet::ServeUntilShutdown(shutdown_, Loggers().Logger());
  return {};
}

base::Error Server::Shutdown() {
  shutdown_.Shutdown();
  return {};
}

}  // namespace peldor::oaprestserver::restapi
