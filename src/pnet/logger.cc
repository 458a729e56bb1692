/*
 * Keeps the package's two loggers in one process-wide record behind a mutex. SetLogger replaces
 * both under one lock; Logger and FormattedLogger each fill their own empty slot from plogger on
 * first use, so they work before SetLogger is called.
 */
#include "pnet/logger.h"

#include <mutex>
#include <optional>

#include "plogger/loggers.h"

namespace peldor::pnet {
namespace {

struct PackageLoggers {
  std::mutex mu;
  std::optional<plogger::Plogger> logger;
  std::optional<plogger::FormattedLogger> formatted;
};

// Never destroyed, so threads that log while the process exits find it intact.
PackageLoggers& Loggers() {
  static PackageLoggers* const loggers = new PackageLoggers();
  return *loggers;
}

}  // namespace

void SetLogger(plogger::Plogger logger, plogger::FormattedLogger formattedLogger) {
  PackageLoggers& l = Loggers();
  std::lock_guard lock(l.mu);
  l.logger = std::move(logger);
  l.formatted = std::move(formattedLogger);
}

plogger::Plogger Logger() {
  PackageLoggers& l = Loggers();
  std::lock_guard lock(l.mu);
  if (!l.logger) l.logger = plogger::GetLogger();
  // The returned copy is made before the lock is released, so a concurrent SetLogger cannot change
  // it midway.
  return *l.logger;
}

plogger::FormattedLogger FormattedLogger() {
  PackageLoggers& l = Loggers();
  std::lock_guard lock(l.mu);
  if (!l.formatted) l.formatted = plogger::GetFormattedLogger();
  return *l.formatted;
}

}  // namespace peldor::pnet
