// What an API server whose listeners have not landed does in Serve: it reads the process's
// termination signals (the first is logged "Shutting down... " and raises the server's shutdown
// signal, later ones "Server already shutting down") and waits until the shutdown signal is
// raised, by a signal or by the server's Shutdown.
#pragma once

#include "base/proc/server_shutdown.h"
#include "plogger/plogger.h"

namespace peldor::pnet {

void ServeUntilShutdown(base::proc::ServerShutdown& shutdown, const plogger::Plogger& logger);

}  // namespace peldor::pnet
