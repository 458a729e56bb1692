// The HTTP client of the service, on libcurl. Each Client is a pool for one purpose (its own
// connection limits, time-outs, proxy and TLS trust); every pool is driven by one process-wide
// loop thread, so a thousand hosts need no thousand threads.
//
// HTTP/1.1 only, no "Expect: 100-continue", redirects followed up to the configured number, each
// hop a request of its own (redirect.h tells what each hop sends).
// The proxy is the configured one, else the environment's by the rule of proxy.h; libcurl
// never reads the environment itself. TLS settings are read from the client's ClientTls each
// time a connection is set up (client_tls.h).
//
// A Client is safe to use from several threads at once. Calls block the calling thread until
// the answer (or, for Stream, its header) arrives, the context ends, or a time-out passes. A
// request body read from a source is read on the calling thread while it is sent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client_tls.h"
#include "base/http/client/cookie_jar.h"
#include "base/http/header.h"
#include "base/io/io.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"

namespace peldor::base::http {

// What went wrong with a request, in the order callers test it: a time-out first (a context
// deadline counts as one), then certificate data that is not valid ASN.1, a failed network
// operation, a refused connection, a pinned peer whose certificate has another thumbprint,
// anything else (other TLS verification failures included); and a cancelled context.
enum class FailureKind {
  kTimeout,
  kBadCertificate,
  kNetwork,
  kRefused,
  kThumbprintMismatch,
  kOther,
  kCancelled
};

// The payload of every error a Client returns (Error::As<ClientFailure>()). An error of a
// cancelled or timed-out context wraps the context's error (Error::Is finds it).
struct ClientFailure {
  FailureKind kind = FailureKind::kOther;
  int curl_code = 0;
  // kThumbprintMismatch: the peer ("host:port", as the thumbprint hook was asked) and the
  // thumbprint pinned for it.
  std::string peer;
  std::string pinned;
};

// The kind of a Client error; kOther for an error that did not come from a Client.
FailureKind KindOf(const Error& err);

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  Header header;
  std::string body;
  // Instead of `body`: a source read while the body is sent, never held whole. It must outlive
  // the call. With `content_length` < 0 the body goes in chunked encoding.
  io::Reader* body_source = nullptr;
  std::int64_t content_length = -1;
};

struct ClientResponse {
  int status = 0;
  Header header;  // of the final answer (after redirects), repeated fields kept
  std::string body;
  // The status line after the protocol version, as the peer sent it ("404 Not Found").
  std::string status_text{};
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
  std::string status_text{};
};

struct ClientConfig {
  // All connections, busy or idle, to one host ("host:port"); 0 for no limit.
  int max_conns_per_host = 0;
  // Idle connections kept in all.
  int max_idle_conns = 100;
  // Idle connections kept per host ("host:port"); 0 for no limit. A request that finds as many
  // requests to its host under way as may keep their connections runs on a connection of its
  // own, closed when it ends.
  int max_idle_conns_per_host = 0;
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
  // Shared with other clients when given; none means the system's authorities, verification on.
  std::shared_ptr<ClientTls> tls;
  // The pinned SHA-1 thumbprint (thumbprint.h form) for a peer "host:port" ("[v6]:port" for an
  // IPv6 address), or "" for none. While verification is on, every new connection is checked
  // against the name of the host it goes to; when that check fails only because the peer's
  // authority is not trusted or its name does not match, the hook is asked for that host's pin,
  // and a second handshake with verification off and no client certificate accepts the peer if
  // its leaf certificate has that thumbprint, and fails with kThumbprintMismatch if not. Any other
  // failure (a certificate of the chain outside its validity period, a key usage that forbids a
  // server) is returned as it is. Asked on the client's loop thread: it must be quick and must
  // not call the client.
  std::function<std::string(std::string_view host_port)> thumbprint;
  // Shared with other clients when given; none keeps no cookies.
  std::shared_ptr<CookieJar> cookie_jar;
  // Body pieces a streamed response buffers before the transfer pauses.
  std::size_t stream_buffer = 16;
  // Bytes of a response body Do accepts; a larger one fails the call. 0 for no limit.
  std::int64_t max_response_bytes = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and reads the whole answer.
  virtual Result<ClientResponse> Do(const Context& ctx, ClientRequest request) = 0;
  // Sends the request and returns once the answer's header has arrived; the body follows on
  // the response's channel. Ending `ctx` ends the transfer.
  virtual Result<StreamedResponse> Stream(const Context& ctx, ClientRequest request) = 0;
  // Closes the connections that no request is using; those in use close when their request
  // ends. Later requests open new ones.
  virtual void CloseIdleConnections() = 0;
  virtual const ClientConfig& Config() const = 0;
};

std::unique_ptr<Client> NewClient(ClientConfig config);

}  // namespace peldor::base::http
