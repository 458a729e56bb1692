#include "rest/restapi/server.h"

#include "pnet/serve_until_shutdown.h"
#include "rest/restapi/logger.h"

namespace peldor::rest::restapi {

base::Error Server::Serve() {
  pnet::ServeUntilShutdown(shutdown_, Loggers().Logger());
  return {};
}

base::Error Server::Shutdown() {
  shutdown_.Shutdown();
  return {};
}

}  // namespace peldor::rest::restapi
