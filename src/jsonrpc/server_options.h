// The JSON-RPC server's own command-line options. Start-up declares them as the top level of
// the command line outside the agent environment; the server reads them when it opens its
// listeners. Zero TLS values take their plain twin's value then.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::jsonrpc {

struct ServerOptions {
  std::vector<std::string> EnabledListeners;
  base::Duration CleanupTimeout = std::chrono::seconds(10);
  base::Duration GracefulTimeout = std::chrono::seconds(15);
  int64_t MaxHeaderSize = 1 << 20;
  std::string Host = "localhost";
  int JsonrpcPort = 0;
  int ListenLimit = 0;
  base::Duration KeepAlive = std::chrono::minutes(3);
  base::Duration ReadTimeout = std::chrono::seconds(30);
  base::Duration WriteTimeout = std::chrono::seconds(60);
  std::string TLSHost;
  int JsonrpcTLSPort = 0;
  std::string TLSCertificate;
  std::string TLSCertificateKey;
  std::string TLSCACertificate;
  int TLSListenLimit = 0;
  base::Duration TLSKeepAlive{};
  base::Duration TLSReadTimeout{};
  base::Duration TLSWriteTimeout{};
  std::string DwixAuthJsonPathUserOption;
  std::string ResourceBundlesDirPathUserOption;
};

}  // namespace peldor::jsonrpc
