// The pooled HTTP clients of the provider factories: one client per provider kind, shared by all
// the provider objects of that kind, with its own connection limits and trust. The host factory
// builds its client with newQbxHTTPClient; the other kinds call
// newCustomNetworkLayerPooledHTTPClient with settings of their own.
//
// Every client speaks HTTP/1.1 over TLS (no HTTP/2), verifies server certificates and host names,
// takes its proxy from HTTPS_PROXY, HTTP_PROXY and NO_PROXY (or their lower-case forms), dials
// IPv4 and IPv6 alike with a 30-second connect time-out and 30-second TCP keep-alive, and allows
// 10 seconds for the TLS handshake. It never sends "Expect: 100-continue", so there is no wait for
// "100 Continue".
//
// Of a host's connections, at most maxIdleConnsPerHost stay open once idle: a burst of calls to
// one host opens up to maxConnsPerHost, and those beyond the idle bound close as their calls end,
// so a large estate holds one connection per host, not the burst's peak, for the idle time-out.
//
// Threads: the clients are safe to share; the builders keep no state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"

namespace peldor::statsprovider::factory {

struct httpClientConfig {
  // Idle connections held in all; 0 is refused.
  int maxIdleConns = 0;
  int maxIdleConnsPerHost = 0;
  // All connections, busy or idle, to one host; 0 for no limit.
  int maxConnsPerHost = 0;
  // How long an idle connection stays open.
  base::Duration idleConnTimeout{};
  // The whole-request time-out; zero for none.
  base::Duration timeout{};
};

// The host clients' limits: at most ten connections per host, one of them kept idle for at most
// 1020 s, 300 s per request.
inline constexpr int maxQbxConnsPerHost = 10;
inline constexpr base::Duration idleQbxConnectionTimeout = std::chrono::seconds(1020);
inline constexpr base::Duration qbxRequestTimeout = std::chrono::seconds(300);

// 65 % of `openFileLimit`, rounded down, and never more than an int holds.
int qbxMaxIdleConns(std::uint64_t openFileLimit);

// A client with `settings`, trusting only `trustedRootCAs` (each a PEM text) when the list is not
// empty, else the system's roots (SSL_CERT_FILE and SSL_CERT_DIR when set). Errors: "empty http
// config" without settings; "invalid trusted root CA" for an entry holding no certificate. Throws
// base::Panic ("MaxIdleConns is zero in statsprovider") for settings without idle connections.
base::Result<std::shared_ptr<base::http::Client>> newCustomNetworkLayerPooledHTTPClient(
    const httpClientConfig* settings, const std::vector<std::string>& trustedRootCAs);

// The host providers' client: the limits above, its idle connections 65 % of `openFileLimit()`
// (which throws base::Panic when the limit cannot be read).
base::Result<std::shared_ptr<base::http::Client>> newQbxHTTPClient(
    const std::vector<std::string>& trustedRootCAs,
    const std::function<std::uint64_t()>& openFileLimit);

}  // namespace peldor::statsprovider::factory
