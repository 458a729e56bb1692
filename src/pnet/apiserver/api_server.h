// A REST server on the server shape (server.h): its option record, its API object, the one
// handler it serves and its own dated lines ("Serving <name> at http://127.0.0.1:8080"). The
// agent REST server and the REST server are each one of these over their own API object and
// option record; they add only what their API needs (how the handler is made from it). A request
// whose body cannot be read reaches the handler with Request::body_error set, so the API's
// routes answer it (base/openapi/server/binding.h).
//
// `API` is the server's API object. The server reads, each time it needs them:
//   - `Logger` (a stdlog::Printer): when set, the server's lines go through it instead of the
//     plain dated-line logger;
//   - `ServerShutdown` (a std::function<void()>): called when every listener stopped in time;
//   - `Serve()` → base::Result<base::http::Handler>: the API's default handler, served when no
//     handler is set.
// `Options` is the server's option record (a base::http::RestServerOptions).
//
// Life: created → Options filled (command line) → handler set (SetHandler, or by the server's own
// API wiring) → Serve, which opens the listeners unless Listen did → the shutdown (the first
// SIGINT or SIGTERM, or Shutdown) → Serve returns. Used for one run. Shutdown, the listener
// getters, the handler and API accessors and Logf are safe from any thread; Serve runs once.
#pragma once

#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors/error.h"
#include "base/gofmt/printf.h"
#include "base/http/server/server.h"
#include "base/proc/signal_hub.h"
#include "base/stdlog/stdlog.h"
#include "pnet/apiserver/events.h"
#include "pnet/apiserver/server.h"

namespace peldor::pnet::apiserver {

template <class API, class ServerOptions>
class APIServer {
 public:
  // `name` is the served name of the lines; `api` may be absent (a handler is then set before
  // Serve).
  APIServer(std::string name, std::shared_ptr<API> api)
      : api_(std::move(api)),
        events_(
            std::move(name),
            [this](std::string_view format, std::span<const base::gofmt::Arg> args) {
              Logf(format, args);
            },
            [this](std::string_view format, std::span<const base::gofmt::Arg> args) {
              Fatalf(format, args);
            }),
        core_(OptionSet{.listeners = &Options,
                        .socket_path = &Options.SocketPath,
                        .port = &Options.Port,
                        .tls_port = &Options.TLSPort,
                        .handler_answers_unreadable_body = true},
              events_) {}
  APIServer(const APIServer&) = delete;
  APIServer& operator=(const APIServer&) = delete;

  // Filled from the command line before any method runs; Listen writes the bound address back
  // and gives the TLS values left zero their plain twins' (only when "https" is enabled).
  ServerOptions Options;

  // Opens the enabled listeners once (see Server::Listen).
  base::Error Listen() { return core_.Listen(); }

  // Serves until the shutdown and returns when every listener has stopped. Without a handler it
  // serves the API object's default one ("can't create the default handler, as no api is set"
  // without an API object). Errors: the listeners', the TLS files' ("cannot parse CA
  // certificate"); https without certificate or key ends the process with one of the texts of
  // MissingCertificateText.
  base::Error Serve() {
    if (base::Error err = core_.Listen()) return err;
    base::http::Handler handler = GetHandler();
    if (!handler) {
      std::shared_ptr<API> api = GetAPI();
      if (!api) return base::Error::New("can't create the default handler, as no api is set");
      auto [built, err] = api->Serve();
      if (err) return err;
      SetHandler(built);
      handler = std::move(built);
    }
    return core_.Serve(std::move(handler), [this] {
      std::shared_ptr<API> api = GetAPI();
      if (api && api->ServerShutdown) api->ServerShutdown();
    });
  }

  // Asks for the shutdown; never fails, only the first call has an effect.
  base::Error Shutdown() { return core_.Shutdown(); }

  // Where Serve takes SIGINT and SIGTERM from (see Server::SetSignals); set before Serve.
  void SetSignals(std::shared_ptr<base::proc::SignalSource> signals) {
    core_.SetSignals(std::move(signals));
  }

  // Each runs Listen when it has not run and returns its error, or that listener's address
  // (none when its scheme is not enabled).
  base::Result<std::optional<base::http::BoundAddress>> UnixListener() {
    return core_.UnixListener();
  }
  base::Result<std::optional<base::http::BoundAddress>> HTTPListener() {
    return core_.HTTPListener();
  }
  base::Result<std::optional<base::http::BoundAddress>> TLSListener() {
    return core_.TLSListener();
  }

  // The handler all listeners serve; it must be safe for concurrent requests. Setting it after
  // Serve started changes nothing served.
  base::http::Handler GetHandler() const {
    std::lock_guard lock(mu_);
    return handler_;
  }
  void SetHandler(base::http::Handler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
  }

  // The server's own messages: through the API object's Logger when it has one, else as dated
  // lines on standard error. Fatalf then ends the process with status 1.
  template <class... A>
  void Logf(std::string_view format, const A&... args) const {
    const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
    Logf(format, std::span<const base::gofmt::Arg>(list));
  }
  template <class... A>
  [[noreturn]] void Fatalf(std::string_view format, const A&... args) const {
    const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
    Fatalf(format, std::span<const base::gofmt::Arg>(list));
  }
  void Logf(std::string_view format, std::span<const base::gofmt::Arg> args) const {
    std::shared_ptr<API> api = GetAPI();
    if (api && api->Logger) return api->Logger(format, args);
    base::stdlog::Printf(format, args);
  }
  [[noreturn]] void Fatalf(std::string_view format, std::span<const base::gofmt::Arg> args) const {
    Logf(format, args);
    ::_exit(1);
  }

 protected:
  std::shared_ptr<API> GetAPI() const {
    std::lock_guard lock(mu_);
    return api_;
  }
  // Replaces the API object and the handler together.
  void SetAPIAndHandler(std::shared_ptr<API> api, base::http::Handler handler) {
    std::lock_guard lock(mu_);
    api_ = std::move(api);
    handler_ = std::move(handler);
  }

 private:
  mutable std::mutex mu_;  // guards api_ and handler_
  std::shared_ptr<API> api_;
  base::http::Handler handler_;
  DatedLineEvents events_;
  Server core_;  // refers to Options and events_
};

}  // namespace peldor::pnet::apiserver
