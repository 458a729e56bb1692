// The HTTP client of the service, on libcurl. Each Client is a pool for one purpose (its own
// connection limits, time-outs, proxy and TLS trust); every pool is driven by one process-wide
// loop thread, so a thousand hosts need no thousand threads.
//
// HTTP/1.1 only, no "Expect: 100-continue", redirects followed up to the configured number.
// The proxy is the configured one, else the environment's by the rule of proxy.h; libcurl
// never reads the environment itself.
//
// A Client is safe to use from several threads at once. Calls block the calling thread until
// the answer (or, for Stream, its header) arrives, the context ends, or a time-out passes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/cookie_jar.h"
#include "base/http/header.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"

namespace peldor::base::http {

// What went wrong with a request, in the order callers test it: a time-out first (a context
// deadline counts as one), then certificate data that is not valid ASN.1, a failed network
// operation, a refused connection, anything else (TLS verification included); and a cancelled
// context.
enum class FailureKind { kTimeout, kBadCertificate, kNetwork, kRefused, kOther, kCancelled };

// The payload of every error a Client returns (Error::As<ClientFailure>()).
struct ClientFailure {
  FailureKind kind = FailureKind::kOther;
  int curl_code = 0;
};

// The kind of a Client error; kOther for an error that did not come from a Client.
FailureKind KindOf(const Error& err);

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  Header header;
  std::string body;
};

struct ClientResponse {
  int status = 0;
  Header header;  // of the final answer (after redirects), repeated fields kept
  std::string body;
};

// A response whose body arrives piece by piece.
struct StreamedResponse {
  StreamedResponse() = default;
  int status = 0;
  Header header;
  // Body pieces in order; closed after the last one.
  Chan<std::string> body;
  // Receives exactly one value when the transfer ends: no error at a clean end.
  Chan<Error> end{1};
};

enum class RootsMode {
  kSystem,  // the system's trusted authorities
  kPem,     // only the authorities in `roots_pem`
  kNone,    // none: only a pinned thumbprint can make a peer acceptable
};

struct ClientTlsConfig {
  RootsMode roots = RootsMode::kSystem;
  std::string roots_pem;
  // No verification of the peer at all.
  bool insecure_skip_verify = false;
  // Client certificate and key (PEM); empty for none.
  std::string client_cert_pem;
  std::string client_key_pem;
  // The pinned SHA-1 thumbprint (thumbprint.h form) for a peer "host:port", or "" for none.
  // A peer whose leaf certificate has that thumbprint is accepted even when its authority is not
  // trusted or its name does not match; an expired certificate is refused all the same.
  std::function<std::string(std::string_view host_port)> thumbprint;
};

struct ClientConfig {
  // All connections, busy or idle, to one host ("host:port"); 0 for no limit.
  int max_conns_per_host = 0;
  // Idle connections kept in all. (libcurl keeps no separate count per host.)
  int max_idle_conns = 100;
  Duration idle_conn_timeout = std::chrono::seconds(90);
  // Whole-request time-out; zero for none (the context still bounds the call).
  Duration timeout{};
  // libcurl has one limit for the TCP connect and the TLS handshake together: their sum.
  Duration connect_timeout = std::chrono::seconds(30);
  Duration tls_handshake_timeout = std::chrono::seconds(10);
  Duration tcp_keepalive = std::chrono::seconds(30);
  int max_redirects = 10;
  // An explicit proxy for every request ("http://user:password@host:port"); empty to use the
  // environment's, unless `proxy_from_environment` is false.
  std::string proxy_url;
  bool proxy_from_environment = true;
  ClientTlsConfig tls;
  // Shared with other clients when given; none keeps no cookies.
  std::shared_ptr<CookieJar> cookie_jar;
  // Body pieces a streamed response buffers before the transfer pauses.
  std::size_t stream_buffer = 16;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and reads the whole answer.
  virtual Result<ClientResponse> Do(const Context& ctx, const ClientRequest& request) = 0;
  // Sends the request and returns once the answer's header has arrived; the body follows on
  // the response's channel. Ending `ctx` ends the transfer.
  virtual Result<StreamedResponse> Stream(const Context& ctx, const ClientRequest& request) = 0;
  virtual const ClientConfig& Config() const = 0;
};

std::unique_ptr<Client> NewClient(ClientConfig config);

}  // namespace peldor::base::http
