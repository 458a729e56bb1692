// A package's pair of loggers: the plain one and its formatted variant. Each package that logs
// keeps one PackageLoggers, declared in its logger.h, and writes through it:
//
//   // logger.h of package foo
//   namespace peldor::foo {
//   PELDOR_PACKAGE_LOGGERS()
//   }
//   // anywhere in foo
//   Loggers().Logger().Info("Provider added", plogger::String("id", id));
//
// PELDOR_PACKAGE_LOGGER_FUNCTIONS() declares the same and, beside it, the package functions
// SetLogger, Logger and FormattedLogger for packages whose callers use those.
//
// Until start-up hands over the configured loggers with Set, the process's main logger
// (GetLogger) is taken on first use. Reading is cheap and safe from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "plogger/formatted_logger.h"
#include "plogger/plogger.h"

namespace peldor::plogger {

class PackageLoggers {
 public:
  void Set(Plogger logger, FormattedLogger formatted);
  Plogger Logger() const { return Current()->logger; }
  FormattedLogger Formatted() const { return Current()->formatted; }

 private:
  struct Pair {
    Plogger logger;
    FormattedLogger formatted;
  };
  std::shared_ptr<const Pair> Current() const;

  mutable std::atomic<std::shared_ptr<const Pair>> pair_;
};

}  // namespace peldor::plogger

// Never destroyed, so threads that log while the process exits find the pair intact.
#define PELDOR_PACKAGE_LOGGERS()                                           \
  inline ::peldor::plogger::PackageLoggers& Loggers() {                    \
    static ::peldor::plogger::PackageLoggers* const peldorPackageLoggers = \
        new ::peldor::plogger::PackageLoggers();                           \
    return *peldorPackageLoggers;                                          \
  }

#define PELDOR_PACKAGE_LOGGER_FUNCTIONS()                                     \
  PELDOR_PACKAGE_LOGGERS()                                                    \
  inline void SetLogger(::peldor::plogger::Plogger logger,                    \
                        ::peldor::plogger::FormattedLogger formattedLogger) { \
    Loggers().Set(std::move(logger), std::move(formattedLogger));             \
  }                                                                           \
  inline ::peldor::plogger::Plogger Logger() { return Loggers().Logger(); }   \
  inline ::peldor::plogger::FormattedLogger FormattedLogger() { return Loggers().Formatted(); }
