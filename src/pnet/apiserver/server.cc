/*
 * Binds the enabled sockets first and serves on them later, so an address is known before any
 * request is answered. ListenLocked opens the sockets under mu_ and records them; Serve takes them
 * out under the same lock, starts one engine server for each, waits for the shutdown to be raised
 * and then stops them in parallel. The addresses stay behind in the members, so the getters work
 * during and after Serve. Listening also writes to the caller's option record, and the
 * configuration of the engine servers is read from it afterwards.
 */
#include "pnet/apiserver/server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

#include "base/http/server/tls_context.h"

namespace peldor::pnet::apiserver {
namespace http = base::http;

namespace {

// "host" of a bound "host:port" or "[host]:port".
std::string HostOf(const std::string& address) {
  // The last colon is the one before the port, since an IPv6 host has colons of its own:
  // "[::1]:8080" is cut to "[::1]" and then loses its brackets to give "::1".
  std::string host = address.substr(0, address.rfind(':'));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

// The engine takes a bracketed IPv6 host too, and then names it so in its errors.
std::string Bracketed(const std::string& host) {
  if (host.find(':') == std::string::npos || host.front() == '[') return host;
  return "[" + host + "]";
}

}  // namespace

std::string MissingCertificateText(const OptionSet& options) {
  const http::ListenerOptions& o = *options.listeners;
  const std::string cert = "`--" + options.tls_certificate_flag + "`";
  const std::string key = "`--" + options.tls_key_flag + "`";
  // Tested before the single cases, which would otherwise name the certificate alone when both are
  // missing.
  if (o.TLSCertificate.empty() && o.TLSCertificateKey.empty()) {
    return "the required flags " + cert + " and " + key + " were not specified";
  }
  if (o.TLSCertificate.empty()) return "the required flag " + cert + " was not specified";
  if (o.TLSCertificateKey.empty()) return "the required flag " + key + " was not specified";
  return "no certificate was configured for TLS";
}

Server::Server(OptionSet options, EventSink& events)
    : options_(std::move(options)), events_(events) {}

Server::~Server() = default;

bool Server::hasScheme(std::string_view scheme) const {
  const std::vector<std::string>& enabled = options_.listeners->EnabledListeners.empty()
                                                ? options_.default_schemes
                                                : options_.listeners->EnabledListeners;
  return std::find(enabled.begin(), enabled.end(), scheme) != enabled.end();
}

base::Error Server::Listen() {
  std::lock_guard lock(mu_);
  return ListenLocked();
}

base::Error Server::ListenLocked() {
  // The flag is set at the very end, after every bind has succeeded, so a call that follows a
  // failure binds again instead of reporting success.
  if (hasListeners_) return {};
  http::ListenerOptions& o = *options_.listeners;
  if (hasScheme("https")) {
    // This runs before the http bind, because OpenTcp may replace o.Host with the bound address,
    // and TLSHost is to take the host as configured. Zero or empty counts as not set: with
    // ReadTimeout 10s and TLSReadTimeout 0 the latter becomes 10s, while a TLSWriteTimeout of 7s
    // stays.
    if (o.TLSHost.empty()) o.TLSHost = o.Host;
    if (o.TLSListenLimit == 0) o.TLSListenLimit = o.ListenLimit;
    if (o.TLSKeepAlive == base::Duration::zero()) o.TLSKeepAlive = o.KeepAlive;
    if (o.TLSReadTimeout == base::Duration::zero()) o.TLSReadTimeout = o.ReadTimeout;
    if (o.TLSWriteTimeout == base::Duration::zero()) o.TLSWriteTimeout = o.WriteTimeout;
  }
  if (hasScheme("unix") && options_.socket_path != nullptr) {
    http::ListenerConfig where;
    where.socket_path = *options_.socket_path;
    auto [bound, err] = http::Bind(where);
    if (err) return err;
    // The address is read before the next line moves the listener away.
    unix_.address = bound.Address();
    unix_.listener = std::move(bound);
  }
  if (hasScheme("http")) {
    http::ListenerConfig where;
    where.host = options_.listen_on_host ? Bracketed(o.Host) : "";
    where.port = *options_.port;
    if (base::Error err = OpenTcp(where, &o.Host, options_.port, http_)) return err;
  }
  if (hasScheme("https")) {
    http::ListenerConfig where;
    where.host = options_.listen_on_host ? Bracketed(o.TLSHost) : "";
    where.port = *options_.tls_port;
    if (base::Error err = OpenTcp(where, &o.TLSHost, options_.tls_port, tls_)) return err;
  }
  hasListeners_ = true;
  return {};
}

base::Error Server::OpenTcp(http::ListenerConfig where, std::string* host, int* port,
                            Opened& into) {
  auto [bound, err] = http::Bind(where);
  if (err) return err;
  // A configured port 0 is replaced here by the port the system chose. Without listen_on_host the
  // options keep their values, and the actual port is found through the getters.
  if (options_.listen_on_host) {
    *host = HostOf(bound.Address().address);
    *port = bound.Address().port;
  }
  into.address = bound.Address();
  into.listener = std::move(bound);
  return {};
}

// The pointer to member lets the three getters share one locked path. The address is copied into
// the result while the lock is held.
base::Result<std::optional<http::BoundAddress>> Server::Address(Opened Server::*which) {
  std::lock_guard lock(mu_);
  // ListenLocked and not Listen, which would lock the non-recursive mu_ a second time.
  if (base::Error err = ListenLocked()) return {{}, err};
  return {(this->*which).address, {}};
}

base::Result<std::optional<http::BoundAddress>> Server::UnixListener() {
  return Address(&Server::unix_);
}
base::Result<std::optional<http::BoundAddress>> Server::HTTPListener() {
  return Address(&Server::http_);
}
base::Result<std::optional<http::BoundAddress>> Server::TLSListener() {
  return Address(&Server::tls_);
}

base::Error Server::Shutdown() {
  std::ignore = shutdown_.Shutdown();  // false when it had begun already: nothing more to do
  return {};
}

void Server::SetSignals(std::shared_ptr<base::proc::SignalSource> signals) {
  shutdown_.SetSignals(std::move(signals));
}

base::Error Server::Serve(http::Handler handler, std::function<void()> onCleanShutdown) {
  if (base::Error err = Listen()) return err;
  // Set up before the first engine server starts, so a signal that arrives during start-up is kept
  // as a raised shutdown and the wait below returns at once.
  shutdown_.HandleInterrupts([this] { events_.Interrupted(); },
                             [this] { events_.AlreadyShuttingDown(); });
  // The sockets go to the engine servers; the lock is not held while they start, so a sink may
  // call the listener getters.
  std::optional<http::BoundListener> unixSocket, plain, secure;
  {
    std::lock_guard lock(mu_);
    // Exchanging leaves the member empty, whereas a moved-from optional would still claim to hold
    // a listener. The address beside it is left for the getters.
    unixSocket = std::exchange(unix_.listener, std::nullopt);
    plain = std::exchange(http_.listener, std::nullopt);
    secure = std::exchange(tls_.listener, std::nullopt);
  }
  const http::ListenerOptions& o = *options_.listeners;
  // Dropped on an error return: each engine server then stops at once.
  std::vector<Running> running;
  if (unixSocket) {
    http::ListenerConfig config;
    config.max_header_bytes = static_cast<std::uint64_t>(o.MaxHeaderSize);
    // The unix listener takes just the header limit and the idle time-out from the options; its
    // other settings stay at the defaults of ListenerConfig.
    if (o.CleanupTimeout > base::Duration::zero()) config.idle_timeout = o.CleanupTimeout;
    if (base::Error err = Start(handler, "unix", std::move(*unixSocket), config, running)) {
      return err;
    }
  }
  const auto tcpConfig = [&o](int listenLimit, base::Duration keepAlive, base::Duration read,
                              base::Duration write) {
    http::ListenerConfig config;
    config.max_header_bytes = static_cast<std::uint64_t>(o.MaxHeaderSize);
    config.read_timeout = read;
    config.write_timeout = write;
    // The duration serves as a switch here: any positive value turns keep-alive on, and its length
    // is not passed on.
    config.keep_alive = keepAlive > base::Duration::zero();
    if (o.CleanupTimeout > base::Duration::zero()) config.idle_timeout = o.CleanupTimeout;
    // A limit of zero or less leaves max_connections at its default.
    if (listenLimit > 0) config.max_connections = listenLimit;
    return config;
  };
  if (plain) {
    http::ListenerConfig config =
        tcpConfig(o.ListenLimit, o.KeepAlive, o.ReadTimeout, o.WriteTimeout);
    if (base::Error err = Start(handler, "http", std::move(*plain), config, running)) return err;
  }
  if (secure) {
    // One missing file is enough to end up here. Fatal does not return, so the configuration below
    // is built with both names present. The unix and http servers, if enabled, are already serving
    // by then.
    if (o.TLSCertificate.empty() || o.TLSCertificateKey.empty()) {
      // The authority file is read before the missing certificate is reported, so its error
      // comes first.
      if (!o.TLSCACertificate.empty()) {
        if (base::Error err = http::ReadClientCaFile(o.TLSCACertificate)) return err;
      }
      events_.Fatal(MissingCertificateText(options_));
    }
    http::ListenerConfig config =
        tcpConfig(o.TLSListenLimit, o.TLSKeepAlive, o.TLSReadTimeout, o.TLSWriteTimeout);
    config.tls = http::TlsSettings{o.TLSCertificate, o.TLSCertificateKey, o.TLSCACertificate};
    if (base::Error err = Start(handler, "https", std::move(*secure), config, running)) {
      return err;
    }
  }
  // Blocks even when no listener is open, and returns immediately if Shutdown was called before
  // Serve.
  shutdown_.Raised().Wait();
  StopAll(running, onCleanShutdown);
  return {};
}

base::Error Server::Start(const http::Handler& handler, std::string_view scheme,
                          http::BoundListener socket, const http::ListenerConfig& config,
                          std::vector<Running>& running) {
  // The failure callback below captures this. The engine servers live in Serve's local vector, so
  // they are gone before Serve returns.
  http::ServerConfig serverConfig;
  serverConfig.handler = handler;
  serverConfig.handler_answers_unreadable_body = options_.handler_answers_unreadable_body;
  // A listener that can accept no more leaves a server that answers nobody: the process ends.
  serverConfig.on_listener_failed = [this](const base::Error& err) { events_.ListenerFailed(err); };
  std::unique_ptr<http::Server> server = http::NewServer(std::move(serverConfig));
  auto [address, err] = server->Accept(std::move(socket), config);
  if (err) return err;
  // Reported after Accept has succeeded and before the server joins running. StopAll handles just
  // the members of running, so a listener's Serving event precedes its Stopped event.
  events_.Serving(scheme, address.address);
  running.push_back({std::string(scheme), address.address, std::move(server)});
  return {};
}

void Server::StopAll(std::vector<Running>& running, const std::function<void()>& onCleanShutdown) {
  // One deadline for all: the listeners stop side by side, each in a task of its own.
  const auto deadline = std::chrono::steady_clock::now() + options_.listeners->GracefulTimeout;
  std::atomic<bool> clean = true;
  {
    // The inner block ends by destroying the jthreads, which joins them. The references they
    // capture, to the elements of running and to clean, therefore stay valid for as long as they
    // are used.
    std::vector<std::jthread> stops;
    stops.reserve(running.size());
    for (Running& r : running) {
      stops.emplace_back([this, &r, &clean, deadline] {
        // Computed inside the task, so a late start does not extend the common deadline: with 100
        // ms of grace, a task that begins after 30 ms has 70 ms left, and one that begins after
        // 120 ms gets zero instead of a negative time.
        auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
        if (base::Error err = r.server->Shutdown(left)) {
          // Several tasks may write this at once, hence the atomic. Stopped is still reported
          // after a failure.
          clean = false;
          events_.ShutdownFailed(err);
        }
        events_.Stopped(r.scheme, r.address);
      });
    }
  }
  // All tasks have been joined here, so clean is final. With no listeners it is still true and the
  // hook runs.
  if (clean && onCleanShutdown) onCleanShutdown();
}

}  // namespace peldor::pnet::apiserver
