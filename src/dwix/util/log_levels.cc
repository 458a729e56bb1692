/*
 * Translates level names to logger levels and back. The validity check uses the same table lookup
 * as the translation, so a name is valid exactly when it has a logger level. The way back is a
 * separate switch and no exact inverse: TRIVIA sets Debug, which reads back as VERBOSE.
 */
#include "dwix/util/log_levels.h"

#include <array>

namespace peldor::dwix::util {
namespace {

struct Settable {
  std::string_view dwixLevel;
  LoggerLevel logger;
};

constexpr std::array kSettable{
    Settable{"ERROR", {plogger::Level::Error, "error"}},
    Settable{"WARNING", {plogger::Level::Warn, "warn"}},
    Settable{"INFO", {plogger::Level::Info, "info"}},
    Settable{"VERBOSE", {plogger::Level::Debug, "debug"}},
    Settable{"TRIVIA", {plogger::Level::Debug, "debug"}},
};

}  // namespace

bool IsValidDwixLogLevel(std::string_view level) { return LoggerLevelOf(level).has_value(); }

std::optional<LoggerLevel> LoggerLevelOf(std::string_view dwixLevel) {
  for (const Settable& s : kSettable) {
    // Compared byte for byte, so "error" finds nothing.
    if (s.dwixLevel == dwixLevel) return s.logger;
  }
  return std::nullopt;
}

std::string_view DwixLogLevelOf(plogger::Level level) {
  switch (level) {
    case plogger::Level::Debug:
      return "VERBOSE";
    case plogger::Level::Info:
      return "INFO";
    case plogger::Level::Warn:
      return "WARNING";
    case plogger::Level::Error:
    // The levels from here to Fatal have no settable name of their own and read as ERROR.
    case plogger::Level::DPanic:
    case plogger::Level::Panic:
    case plogger::Level::Fatal:
      return "ERROR";
  }
  return "NONE";
}

}  // namespace peldor::dwix::util
