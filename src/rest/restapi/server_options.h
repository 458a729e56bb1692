// The REST server's own command-line options ("General Rest server Options"); the agent REST
// server has the same set with another socket default. Zero TLS values take their plain twin's
// value when the listeners open.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock/clock.h"

namespace peldor::rest::restapi {

inline constexpr const char* kDefaultSocketPath = "/var/run/peldor.sock";

struct ServerOptions {
  std::vector<std::string> EnabledListeners;
  base::Duration CleanupTimeout = std::chrono::seconds(10);
  base::Duration GracefulTimeout = std::chrono::seconds(15);
  // Shown as "1MiB" in the help, but the value is a round million bytes.
  int64_t MaxHeaderSize = 1000000;
  std::string SocketPath = kDefaultSocketPath;
  std::string Host = "localhost";
  int Port = 0;
  int ListenLimit = 0;
  base::Duration KeepAlive = std::chrono::minutes(3);
  base::Duration ReadTimeout = std::chrono::seconds(30);
  base::Duration WriteTimeout = std::chrono::seconds(60);
  std::string TLSHost;
  int TLSPort = 0;
  std::string TLSCertificate;
  std::string TLSCertificateKey;
  std::string TLSCACertificate;
  int TLSListenLimit = 0;
  base::Duration TLSKeepAlive{};
  base::Duration TLSReadTimeout{};
  base::Duration TLSWriteTimeout{};
};

}  // namespace peldor::rest::restapi
