// The agent REST server (agent environment): the API object of operations/ served under
// "/agents/peldor/api/v1" on up to three listeners (by default one plain HTTP listener on the
// loopback host at the port of SERVER_PORT), stopped gracefully by the first SIGINT or SIGTERM or
// by Shutdown. The listeners, signals and shutdown are the shared server shape's
// (pnet/apiserver); this server adds its options, its handler and its own messages, which are
// dated lines on standard error ("Serving oap peldor at http://127.0.0.1:8080") unless the API
// object has a Logger.
//
// Start-up creates it with the API object before parsing the command line into Options, runs
// Serve on a task of its own and calls Shutdown among its last shutdown steps. Shutdown, the
// listener getters and the handler accessors are safe from any thread; Serve runs once.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "base/errors/error.h"
#include "base/gofmt/printf.h"
#include "base/http/server/server.h"
#include "oaprestserver/restapi/operations/oap_peldor_api.h"
#include "oaprestserver/restapi/server_options.h"
#include "pnet/apiserver/events.h"
#include "pnet/apiserver/server.h"

namespace peldor::oaprestserver::restapi {

class Server {
 public:
  // `api` may be absent when a handler is set before Serve.
  explicit Server(std::shared_ptr<operations::OapPeldorAPI> api);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Filled from the command line before any method runs; Listen writes the bound address back.
  ServerOptions Options;

  // Opens the enabled listeners once (see pnet::apiserver::Server::Listen).
  base::Error Listen();
  // Serves until the shutdown and returns when every listener has stopped. Without a handler it
  // serves the API object's ("can't create the default handler, as no api is set" without
  // one). Errors: the listeners', the TLS files'; https without certificate or key ends the
  // process with one of the texts of pnet::apiserver::MissingCertificateText.
  base::Error Serve();
  // Asks for the shutdown; never fails, only the first call has an effect.
  base::Error Shutdown();

  base::Result<std::optional<base::http::BoundAddress>> UnixListener();
  base::Result<std::optional<base::http::BoundAddress>> HTTPListener();
  base::Result<std::optional<base::http::BoundAddress>> TLSListener();

  base::http::Handler GetHandler() const;
  void SetHandler(base::http::Handler handler);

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
  void Logf(std::string_view format, std::span<const base::gofmt::Arg> args) const;
  [[noreturn]] void Fatalf(std::string_view format, std::span<const base::gofmt::Arg> args) const;

 private:
  std::shared_ptr<operations::OapPeldorAPI> api_;
  mutable std::mutex mu_;  // guards handler_
  base::http::Handler handler_;
  pnet::apiserver::DatedLineEvents events_;
  pnet::apiserver::Server core_;  // refers to Options and events_
};

}  // namespace peldor::oaprestserver::restapi
