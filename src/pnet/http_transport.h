// The service's default settings of an outgoing HTTP transport. The HTTP client takes this
// record as plain values; callers change some of them before building their client.
#pragma once

#include <chrono>

#include "base/clock/clock.h"

namespace peldor::pnet {

struct HttpTransport {
  // Proxies come from the standard proxy environment variables (HTTP_PROXY, HTTPS_PROXY,
  // NO_PROXY and their lower-case forms).
  bool ProxyFromEnvironment = true;
  // Connect time-out of a new connection.
  base::Duration DialTimeout = std::chrono::seconds(30);
  // TCP keep-alive period of open connections.
  base::Duration DialKeepAlive = std::chrono::seconds(30);
  // Dial IPv4 and IPv6 addresses alike.
  bool DualStack = true;
  // Idle connections kept in all.
  int MaxIdleConns = 100;
  // An idle connection is closed after this.
  base::Duration IdleConnTimeout = std::chrono::seconds(90);
  base::Duration TLSHandshakeTimeout = std::chrono::seconds(10);
  // How long a request with "Expect: 100-continue" waits for the server's first answer.
  base::Duration ExpectContinueTimeout = std::chrono::seconds(1);
};

// A new record with the defaults above.
HttpTransport GetDefaultHttpTransport();

}  // namespace peldor::pnet
