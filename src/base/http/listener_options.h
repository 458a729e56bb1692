// The listener settings an API server takes from its command line: which listeners to open,
// where, with which certificates, limits and time-outs. Zero TLS values take their plain twin's
// value when the listeners open. Plain values, filled before the server starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::base::http {

struct ListenerOptions {
  std::vector<std::string> EnabledListeners;
  Duration CleanupTimeout = std::chrono::seconds(10);
  Duration GracefulTimeout = std::chrono::seconds(15);
  // Shown as "1MiB" in the help, but the value is a round million bytes.
  int64_t MaxHeaderSize = 1000000;
  std::string Host = "localhost";
  int ListenLimit = 0;
  Duration KeepAlive = std::chrono::minutes(3);
  Duration ReadTimeout = std::chrono::seconds(30);
  Duration WriteTimeout = std::chrono::seconds(60);
  std::string TLSHost;
  std::string TLSCertificate;
  std::string TLSCertificateKey;
  std::string TLSCACertificate;
  int TLSListenLimit = 0;
  Duration TLSKeepAlive{};
  Duration TLSReadTimeout{};
  Duration TLSWriteTimeout{};
};

// The set of a REST server described by an OpenAPI document: the listeners' settings with a unix
// socket and the two ports.
struct RestServerOptions : ListenerOptions {
  std::string SocketPath;
  int Port = 0;
  int TLSPort = 0;
};

}  // namespace peldor::base::http
