#include "jsonrpc/server.h"

#include "jsonrpc/logger.h"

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
  shutdown_.HandleInterrupts([] { Loggers().Logger().Info("Shutting down... "); },
                             [] { Loggers().Logger().Info("Server already shutting down"); });
  Loggers().Logger().Debug("Server waits for its shutdown signal");
  shutdown_.Raised().Wait();
  return {};
}

base::Error Server::Shutdown() {
  shutdown_.Shutdown();
  return {};
}

}  // namespace peldor::jsonrpc
