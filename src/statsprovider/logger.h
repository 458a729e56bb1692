// The package's loggers. Until start-up hands over the configured ones with SetLogger, the
// process's main logger (plogger::GetLogger) is taken on first use. Safe from any thread.
#pragma once

#include "plogger/formatted_logger.h"
#include "plogger/plogger.h"

namespace peldor::statsprovider {

// Replaces the package's plain and formatted loggers.
void SetLogger(plogger::Plogger logger, plogger::FormattedLogger formattedLogger);

// The loggers the package's own code writes with.
plogger::Plogger Logger();
plogger::FormattedLogger FormattedLogger();

}  // namespace peldor::statsprovider
