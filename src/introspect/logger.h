// The package's loggers. The telemetry dump belongs in the telemetry log, so until start-up
// hands over the configured loggers the package writes with the telemetry logger.
#pragma once

#include "plogger/loggers.h"
#include "plogger/package_loggers.h"

namespace peldor::introspect {

inline plogger::PackageLoggers& Loggers() {
  static plogger::PackageLoggers* const loggers = [] {
    auto* l = new plogger::PackageLoggers();
    plogger::Plogger tele = plogger::GetTeleLogger();
    l->Set(tele, plogger::FormattedLogger(tele));
    return l;
  }();
  return *loggers;
}

}  // namespace peldor::introspect
