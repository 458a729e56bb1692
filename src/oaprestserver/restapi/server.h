// The agent REST server (agent environment): the API object of operations/ served under
// "/agents/peldor/api/v1" on up to three listeners (by default one plain HTTP listener on the
// loopback host at the port of SERVER_PORT), stopped gracefully by the first SIGINT or SIGTERM or
// by Shutdown. The listeners, signals, shutdown, handler and messages are the shared server
// shape's (pnet/apiserver/api_server.h); this server names its API object, its options and its
// served name, so its lines read "Serving oap peldor at http://127.0.0.1:8080".
//
// Start-up creates it with the API object before parsing the command line into Options, runs
// Serve on a task of its own and calls Shutdown among its last shutdown steps. Shutdown, the
// listener getters and the handler accessors are safe from any thread; Serve runs once.
#pragma once

#include <memory>

#include "oaprestserver/restapi/operations/oap_peldor_api.h"
#include "oaprestserver/restapi/server_options.h"
#include "pnet/apiserver/api_server.h"

namespace peldor::oaprestserver::restapi {

class Server final : public pnet::apiserver::APIServer<operations::OapPeldorAPI, ServerOptions> {
 public:
  // `api` may be absent when a handler is set before Serve.
  explicit Server(std::shared_ptr<operations::OapPeldorAPI> api);
};

}  // namespace peldor::oaprestserver::restapi
