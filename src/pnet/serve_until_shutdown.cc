/*
 * Registers the two log callbacks before it blocks, each with its own captured logger, and returns
 * once the shutdown signal has been raised.
 */
#include "pnet/serve_until_shutdown.h"

namespace peldor::pnet {

void ServeUntilShutdown(base::proc::ServerShutdown& shutdown, const plogger::Plogger& logger) {
  shutdown.HandleInterrupts([logger] { logger.Info("Shutting down... "); },
                            [logger] { logger.Info("Server already shutting down"); });
  logger.Debug("Server waits for its shutdown signal");
  shutdown.Raised().Wait();
}

}  // namespace peldor::pnet
