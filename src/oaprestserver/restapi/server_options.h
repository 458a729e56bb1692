// The agent REST server's command-line options: the REST server's set with its own socket.
// In the agent environment they are the command line's top level.
#pragma once

#include "base/http/listener_options.h"

namespace peldor::oaprestserver::restapi {

inline constexpr const char* kDefaultSocketPath = "/var/run/oap-peldor.sock";

struct ServerOptions : base::http::RestServerOptions {
  ServerOptions() { SocketPath = kDefaultSocketPath; }
};

}  // namespace peldor::oaprestserver::restapi
