// The JSON-RPC API server: one handler (the API framework's JSON-RPC handler behind the
// authentication and authorisation filters, built by SetupDWIX) serves every path on a plain
// and/or a TLS listener, each on every interface. Listeners, TLS, SIGINT/SIGTERM and the graceful
// shutdown are the shared server shape's (pnet/apiserver); this server adds its options, its
// handler and its structured records ("Jrpc Server Serving Peldor at ", ...).
//
// Start-up creates it, lets the command line fill Options, calls SetupDWIX, runs Serve on a task
// of its own and calls Shutdown among its last shutdown steps. SetupDWIX, Shutdown and the
// listener getters are safe from any thread; Serve runs once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "auth/saml_authenticator.h"
#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/sync/context.h"
#include "dwixruntime/protocol/server/handler.h"
#include "dwixruntime/provider/local_provider.h"
#include "jsonrpc/events.h"
#include "jsonrpc/handler_configuration.h"
#include "jsonrpc/server_options.h"
#include "jsonrpc/services.h"
#include "pnet/apiserver/server.h"

namespace peldor::jsonrpc {

// The API metadata file read when --dwix-auth-json is not given, relative to the working
// directory.
inline constexpr std::string_view kDefaultMetadataFile =
    "resources/jsonrpc/com.tuvora.peldor_metadata.json";

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Filled from the command line before any method runs.
  ServerOptions Options;
  // How the two SAML authenticators reach the single sign-on (clock, system-domain query); the
  // defaults are the process's own.
  auth::SAMLAuthenticatorOptions SamlOptions;
  // The services registered by SetupDWIX; the API's own table unless a test gives another.
  std::span<const ServiceRow> Services = ServiceTable();

  // Builds the API (services, session service, filters, handler) and keeps its handler. Fails
  // with "jsonRpcHandler is already set" when a handler is kept already, which then stays; a
  // service that cannot be registered is returned. An unreadable metadata file ends the process
  // ("Failed to load DWIX metadata").
  base::Error SetupDWIX(const base::Context& ctx, const HandlerConfiguration& config);

  // Opens the listeners (when not open yet) and serves until the shutdown; returns when every
  // listener has stopped. Errors: the listeners', "jsonRpc handler must be configured prior to
  // starting jsonserver" without SetupDWIX, the TLS files' ("cannot parse CA certificate").
  // "https" without certificate or key ends the process.
  base::Error Serve();
  // Starts the shutdown once; any number of calls from any thread, never an error.
  base::Error Shutdown();
  // Where Serve takes SIGINT and SIGTERM from (see pnet::apiserver::Server::SetSignals); set
  // before Serve.
  void SetSignals(std::shared_ptr<base::proc::SignalSource> signals) {
    core_.SetSignals(std::move(signals));
  }

  // Open the listeners when they are not open, then give the address of that listener (none
  // when its scheme is not enabled).
  base::Result<std::optional<base::http::BoundAddress>> HTTPListener();
  base::Result<std::optional<base::http::BoundAddress>> TLSListener();

  // True when `scheme` is one of the enabled listeners ("http" when none is enabled).
  bool hasScheme(std::string_view scheme) const { return core_.hasScheme(scheme); }

 private:
  base::Error listen() { return core_.Listen(); }
  base::Result<std::shared_ptr<dwixruntime::protocol::server::JsonRpcHandler>> configureAPI(
      const base::Context& ctx, const HandlerConfiguration& config);
  std::shared_ptr<dwixruntime::protocol::server::JsonRpcHandler> createAuthJsonRpcHandler(
      const base::Context& ctx, const sltservices::SltSa& sltsa,
      const std::shared_ptr<dwixruntime::provider::LocalProvider>& local);

  std::mutex mux_;  // held by SetupDWIX; guards jsonRpcHandler_
  std::shared_ptr<const dwixruntime::protocol::server::JsonRpcHandler> jsonRpcHandler_;
  JrpcEvents events_;
  pnet::apiserver::Server core_;  // refers to Options and events_
};

}  // namespace peldor::jsonrpc
