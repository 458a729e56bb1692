// A package's pair of loggers: the plain one and its formatted variant. Each package that logs
// keeps one PackageLoggers (in its logger.h) and writes through it:
//
//   // logger.h of package foo
//   inline plogger::PackageLoggers& Loggers() {
//     static plogger::PackageLoggers* const loggers = new plogger::PackageLoggers();
//     return *loggers;
//   }
//   // anywhere in foo
//   Loggers().Logger().Info("Provider added", plogger::String("id", id));
//
// Until start-up hands over the configured loggers with Set, the process's main logger
// (GetLogger) is taken on first use. Reading is cheap and safe from any thread.
#pragma once

#include <atomic>
#include <memory>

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
