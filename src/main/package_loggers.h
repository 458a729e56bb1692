// Hands the configured loggers to every package that logs, once, before any component starts.
#pragma once

#include "plogger/plogger.h"

namespace peldor {

// Every package gets the main logger and a formatted variant of it; the telemetry package gets
// the telemetry logger, so the periodic dump goes to the telemetry log.
void setupPackageLoggers(const plogger::Plogger& mainLogger, const plogger::Plogger& teleLogger);

}  // namespace peldor
