// The REST API server under "/stats": one HTTP handler served on up to three listeners (a unix
// socket, plain HTTP, HTTP over TLS; by default one plain listener on "localhost" at a port the
// system chooses), stopped gracefully by the first SIGINT or SIGTERM or by Shutdown. The
// listeners, TLS, signals, shutdown, handler accessors and the dated lines ("Serving peldor at
// http://127.0.0.1:8080") are the shared server shape's (pnet/apiserver/api_server.h); this
// server adds the handler made from its API object.
//
// Start-up creates it with the API object before parsing the command line into Options, calls
// ConfigureAPI once the handler sets are filled, runs Serve on a task of its own and calls
// Shutdown among its last shutdown steps. Any HTTP handler may be installed with SetHandler
// instead, so the server runs without an API object. Shutdown, the listener getters, the handler
// and API accessors are safe from any thread; Serve runs once.
#pragma once

#include <memory>

#include "pnet/apiserver/api_server.h"
#include "rest/restapi/operations/peldor_api.h"
#include "rest/restapi/server_options.h"

namespace peldor::rest::restapi {

class Server final : public pnet::apiserver::APIServer<operations::PeldorAPI, ServerOptions> {
 public:
  // `api` may be absent when a handler is set before Serve.
  explicit Server(std::shared_ptr<operations::PeldorAPI> api = nullptr);

  // A hook for further options; there are none.
  void ConfigureFlags() {}
  // With an API object, the handler becomes the one configureAPI makes of it; without, nothing
  // happens. When configureAPI fails (it cannot for the embedded document) the failure is
  // logged, no handler is set, and Serve returns the same failure.
  void ConfigureAPI();
  // An absent `api` clears the API object and the handler. Otherwise `api` becomes the API
  // object, its Logger the plain dated-line logger, and the handler the one configureAPI makes
  // of it.
  void SetAPI(std::shared_ptr<operations::PeldorAPI> api);

 private:
  base::http::Handler Configured(operations::PeldorAPI& api);
};

}  // namespace peldor::rest::restapi
