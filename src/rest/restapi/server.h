// The REST API server under "/stats". Start-up creates it before parsing the command line (its
// options are declared on it), runs Serve on a task of its own and calls Shutdown among its last
// shutdown steps. Until its HTTP side lands the server opens no listener: Serve only waits for the
// shutdown signal (the first SIGINT or SIGTERM, or Shutdown) and returns.
#pragma once

#include "base/errors/error.h"
#include "base/proc/server_shutdown.h"
#include "rest/restapi/server_options.h"

namespace peldor::rest::restapi {

class Server {
 public:
  ServerOptions Options;

  base::Error Serve();
  // Raises the shutdown signal once; never fails, any task may call it any number of times.
  base::Error Shutdown();

 private:
  base::proc::ServerShutdown shutdown_;
};

}  // namespace peldor::rest::restapi
