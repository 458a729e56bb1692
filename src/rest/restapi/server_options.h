// The REST server's own command-line options ("General Rest server Options"); the agent REST
// server has the same set with another socket default.
#pragma once

#include "base/http/listener_options.h"

namespace peldor::rest::restapi {

inline constexpr const char* kDefaultSocketPath = "/var/run/peldor.sock";

struct ServerOptions : base::http::RestServerOptions {
  ServerOptions() { SocketPath = kDefaultSocketPath; }
};

}  // namespace peldor::rest::restapi
