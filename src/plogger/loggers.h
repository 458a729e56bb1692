// The process's loggers and how packages get them.
//
// Every package keeps its pair (the plain logger and its formatted variant) in a PackageLoggers
// (package_loggers.h), which takes GetLogger and GetFormattedLogger on first use and is replaced
// by start-up once the log options are known:
//
//   Loggers().Logger().Warn("Provider unreachable", plogger::String("provider", id),
//                           plogger::Err(err));
//
// Until start-up calls MainConfigureGetLogger, GetLogger, GetTeleLogger and GetFormattedLogger
// build working defaults on demand: standard output, coloured levels, level debug.
//
// All functions are safe from any thread. MainConfigureGetLogger is meant to run once, during
// start-up, before other threads log.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "plogger/formatted_logger.h"
#include "plogger/level.h"
#include "plogger/plogger.h"
#include "plogger/write_syncer.h"

namespace peldor::plogger {

// The main logger, built with the defaults if none exists yet.
Plogger GetLogger();
// The telemetry logger, built the same way (apart from the main logger) if none exists yet.
Plogger GetTeleLogger();
// The printf-style variant of the main logger.
FormattedLogger GetFormattedLogger();

// Sets up the main log (`outFile`, or standard output when empty), the error log (`errFile`, or
// standard error when empty; fixed at warn) and the telemetry log (`teleFile`, fixed at info)
// and returns the main and the telemetry logger (the main one twice when `teleFile` is empty).
// When all three names are empty, the main log is the default one on standard output alone.
// `optionalLevel` is the main log's level (empty: info); the sizes are megabytes and the backup
// counts numbers of compressed files kept, 0 meaning 10 for each.
// An invalid level name throws base::Panic "Supplied optional log-level is not valid: <name>".
std::pair<Plogger, Plogger> MainConfigureGetLogger(const std::string& outFile,
                                                   const std::string& teleFile,
                                                   const std::string& errFile,
                                                   const std::string& optionalLevel, int maxSize,
                                                   int maxBackup, int teleMaxSize,
                                                   int teleMaxBackup);

// Sets the main logger's level; the error and telemetry logs keep theirs. The error
// "Logger not found" when no main logger exists yet.
base::Error SetLoggerLevel(Level level);
// The main logger's level, or Info and the error "Logger not found".
base::Result<Level> GetLoggerLevel();

// What the loggers write to besides files, and the clock they read; tests replace them.
struct Environment {
  std::shared_ptr<WriteSyncer> stdout_sink = StdoutSyncer();
  std::shared_ptr<WriteSyncer> stderr_sink = StderrSyncer();
  base::Clock* clock = &base::SystemClock();  // must outlive every logger built with it
};

// For tests: forgets every logger built so far (handles already given out keep working) and
// builds the next ones with `env`.
void ResetForTesting(Environment env = {});

}  // namespace peldor::plogger
