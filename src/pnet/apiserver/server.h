// The server shape the service's three API servers (the agent REST server, the JSON-RPC server
// and the REST server) stand on: up to three listeners (a unix socket, plain HTTP, HTTP over TLS)
// that serve one handler, SIGINT and SIGTERM turned into a graceful shutdown, and one engine
// server (base/http/server) per listener with the limits and time-outs of the server's options.
// It knows no handler and no API: a server gives it its option record, the names of its TLS
// options and a sink that writes its own texts (events.h), and hands Serve the handler to serve.
//
// Life: created → Listen (by Serve when not called before) → Serve → shutdown (the first signal
// or Shutdown) → Serve returns. Used for one run; nothing reopens it. Shutdown is safe from any
// thread at any time, before Serve too (Serve then stops as soon as it has started). Listen and
// the listener getters may be called from any thread; Serve runs once, on the caller's task, and
// every task it starts has ended when it returns.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/listener_options.h"
#include "base/http/server/server.h"
#include "base/proc/server_shutdown.h"
#include "base/proc/signal_hub.h"
#include "pnet/apiserver/events.h"

namespace peldor::pnet::apiserver {

// The parts of a server's option record the shape reads and writes. The pointers refer into the
// server's own record, which must outlive the shape; Listen writes back into it, as the server's
// options then show: the TLS values left zero take their plain twin's value (only when "https"
// is enabled), and the host and port options take the address actually bound.
struct OptionSet {
  base::http::ListenerOptions* listeners = nullptr;
  // The socket of the "unix" listener; none: the server has no such listener.
  std::string* socket_path = nullptr;
  int* port = nullptr;
  int* tls_port = nullptr;
  // False: the TCP listeners listen on every interface, the host options only give TLSHost its
  // default, and the bound address is not written back.
  bool listen_on_host = true;
  // The listeners opened when the option record enables none.
  std::vector<std::string> default_schemes = {"http"};
  // The long names of the certificate and key options, for the texts that name the missing one.
  std::string tls_certificate_flag = "tls-certificate";
  std::string tls_key_flag = "tls-key";
  // True: the handler answers a request whose body cannot be read (see
  // base::http::ServerConfig::handler_answers_unreadable_body); false: the engine does.
  bool handler_answers_unreadable_body = false;
};

// The text with which https without a certificate ends the process, by what is missing:
//   both:        "the required flags `--<cert>` and `--<key>` were not specified"
//   certificate: "the required flag `--<cert>` was not specified"
//   key:         "the required flag `--<key>` was not specified"
//   neither:     "no certificate was configured for TLS"
std::string MissingCertificateText(const OptionSet& options);

class Server {
 public:
  Server(OptionSet options, EventSink& events);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // True when `scheme` equals, byte for byte, one of the enabled listeners (the default schemes
  // when the options enable none). Unknown schemes open nothing.
  bool hasScheme(std::string_view scheme) const;

  // Opens the enabled listeners, in the order unix, http, https, once: later calls return at
  // once. A TCP host holding ":" is an IPv6 address and is bracketed; port 0 lets the system
  // choose. The first failure is returned as it comes (a file left at the socket path, an address
  // in use, a host that does not resolve); listeners opened before it stay open.
  base::Error Listen();

  // Serves `handler` on every open listener (opening them first) until the shutdown, then gives
  // the listeners together GracefulTimeout to finish their requests, and returns when all have
  // stopped. From its start the process's SIGINT and SIGTERM go to this server (with a run of the
  // hub set, also one the run got before): the first starts the shutdown, later ones are only
  // reported. `onCleanShutdown` runs when every listener stopped in time. Errors: those of
  // Listen, and the TLS files that cannot be loaded ("cannot parse CA certificate" for a CA file
  // without a certificate); https without a certificate or key ends the process through the
  // sink. Called once.
  base::Error Serve(base::http::Handler handler, std::function<void()> onCleanShutdown = {});

  // Starts the shutdown once; any number of calls from any thread, never an error.
  base::Error Shutdown();

  // The source of the termination signals Serve reads: the process's hub unless set. The servers
  // of one program run share one run of the hub (SignalHub::NewRun), so a server that starts
  // after a signal still stops. Set before Serve.
  void SetSignals(std::shared_ptr<base::proc::SignalSource> signals);

  // Each runs Listen when it has not run, and returns its error or the address of that listener
  // (none when its scheme is not enabled).
  base::Result<std::optional<base::http::BoundAddress>> UnixListener();
  base::Result<std::optional<base::http::BoundAddress>> HTTPListener();
  base::Result<std::optional<base::http::BoundAddress>> TLSListener();

 private:
  // A listener kind: its socket until Serve hands it to an engine server, its address for the
  // getters from Listen on.
  struct Opened {
    std::optional<base::http::BoundListener> listener;
    std::optional<base::http::BoundAddress> address;
  };
  // One engine server serving one listener.
  struct Running {
    std::string scheme;
    std::string address;
    std::unique_ptr<base::http::Server> server;
  };

  base::Error ListenLocked();
  base::Error OpenTcp(base::http::ListenerConfig where, std::string* host, int* port, Opened& into);
  base::Result<std::optional<base::http::BoundAddress>> Address(Opened Server::*which);
  base::Error Start(const base::http::Handler& handler, std::string_view scheme,
                    base::http::BoundListener socket, const base::http::ListenerConfig& config,
                    std::vector<Running>& running);
  void StopAll(std::vector<Running>& running, const std::function<void()>& onCleanShutdown);

  OptionSet options_;
  EventSink& events_;
  std::mutex mu_;  // guards hasListeners_ and the three below
  bool hasListeners_ = false;
  Opened unix_;
  Opened http_;
  Opened tls_;
  base::proc::ServerShutdown shutdown_;
};

}  // namespace peldor::pnet::apiserver
