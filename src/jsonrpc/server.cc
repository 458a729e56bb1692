#include "jsonrpc/server.h"

#include "jsonrpc/logger.h"
#include "pnet/serve_until_shutdown.h"

namespace peldor::jsonrpc {

base::Error Server::SetupDWIX(const base::Context&, const HandlerConfiguration&) {
  std::lock_guard lock(mux_);
  if (handlerSet_) return base::Error::New("jsonRpcHandler is already set");
  handlerSet_ = true;
  return {};
}

base::Error Server::Serve() {
  {
    std::lock_guard lock(mux_);
    if (!handlerSet_) {
      return base::Error::New("jsonRpc handler must be configured prior to starting jsonserver");
    }
  }
  pnet::ServeUntilShutdown(shutdown_, Loggers().Logger());
  return {};
}

base::Error Server::Shutdown() {
  shutdown_.Shutdown();
  return {};
}

}  // namespace peldor::jsonrpc
