#include "statsprovider/logger.h"

#include "plogger/package_loggers.h"

namespace peldor::statsprovider {
namespace {

// Never destroyed, so threads that log while the process exits find it intact.
plogger::PackageLoggers& Loggers() {
  static plogger::PackageLoggers* const loggers = new plogger::PackageLoggers();
  return *loggers;
}

}  // namespace

void SetLogger(plogger::Plogger logger, plogger::FormattedLogger formattedLogger) {
  Loggers().Set(std::move(logger), std::move(formattedLogger));
}

plogger::Plogger Logger() { return Loggers().Logger(); }

plogger::FormattedLogger FormattedLogger() { return Loggers().Formatted(); }

}  // namespace peldor::statsprovider
