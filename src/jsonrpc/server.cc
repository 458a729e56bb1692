/*
 * Ties the server's options and event records to a shared listener core and gives that core the
 * handler kept by set-up. Serve needs both, so set-up has to come first; shutdown and the address
 * getters go straight to the core.
 */
#include "jsonrpc/server.h"

namespace peldor::jsonrpc {

// The listeners bind every interface: the host options only give TLSHost its default. The
// JSON-RPC handler answers a body that cannot be read itself.
Server::Server()
    : core_(pnet::apiserver::OptionSet{.listeners = &Options,
                                       .port = &Options.JsonrpcPort,
                                       .tls_port = &Options.JsonrpcTLSPort,
                                       .listen_on_host = false,
                                       .tls_certificate_flag = "jsonrpc-tls-certificate",
                                       .tls_key_flag = "jsonrpc-tls-key",
                                       .handler_answers_unreadable_body = true},
            events_) {}

Server::~Server() = default;

base::Error Server::Serve() {
  // Listeners open before the handler is looked at, so a call without set-up fails with them
  // already open.
  if (base::Error err = listen()) return err;
  std::shared_ptr<const dwixruntime::protocol::server::JsonRpcHandler> handler;
  {
    // The lock covers just the pointer copy. Serving lasts until shutdown, and holding mux_ that
    // long would block SetupDWIX.
    std::lock_guard lock(mux_);
    handler = jsonRpcHandler_;
  }
  if (!handler) {
    return base::Error::New("jsonRpc handler must be configured prior to starting jsonserver");
  }
  return core_.Serve(dwixruntime::protocol::server::AsHTTPHandler(std::move(handler)));
}

base::Error Server::Shutdown() { return core_.Shutdown(); }

base::Result<std::optional<base::http::BoundAddress>> Server::HTTPListener() {
  return core_.HTTPListener();
}

base::Result<std::optional<base::http::BoundAddress>> Server::TLSListener() {
  return core_.TLSListener();
}

}  // namespace peldor::jsonrpc
