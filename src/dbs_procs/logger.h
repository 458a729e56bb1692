// The package's loggers; start-up replaces them once before any component starts.
#pragma once

#include "plogger/package_loggers.h"

namespace peldor::dbsprocs {

inline plogger::PackageLoggers& Loggers() {
  static plogger::PackageLoggers* const loggers = new plogger::PackageLoggers();
  return *loggers;
}

}  // namespace peldor::dbsprocs
