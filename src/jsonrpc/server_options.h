// The JSON-RPC server's own command-line options. Start-up declares them as the top level of
// the command line outside the agent environment; the server reads them when it opens its
// listeners.
#pragma once

#include <string>

#include "base/http/listener_options.h"

namespace peldor::jsonrpc {

struct ServerOptions : base::http::ListenerOptions {
  ServerOptions() { MaxHeaderSize = 1 << 20; }

  int JsonrpcPort = 0;
  int JsonrpcTLSPort = 0;
  std::string DwixAuthJsonPathUserOption;
  std::string ResourceBundlesDirPathUserOption;
};

}  // namespace peldor::jsonrpc
