// The API's log levels ("ERROR", "WARNING", "INFO", "VERBOSE", "TRIVIA" and "NONE") beside the
// process logger's levels. The API has fewer levels than the logger, so the two ways are not
// inverse: "TRIVIA" sets the same level as "VERBOSE" and reads back as "VERBOSE", every level
// from error up reads back as "ERROR", and "NONE" can be read (for a level the API does not
// name) but never set.
#pragma once

#include <optional>
#include <string_view>

#include "plogger/level.h"

namespace peldor::dwix::util {

// True for the levels a caller may set: "ERROR", "WARNING", "INFO", "VERBOSE" and "TRIVIA",
// exactly as written.
bool IsValidDwixLogLevel(std::string_view level);

// A level a caller may set, as the logger's level and that level's name ("warn"); none for a
// level IsValidDwixLogLevel refuses.
struct LoggerLevel {
  plogger::Level level;
  std::string_view name;
};
std::optional<LoggerLevel> LoggerLevelOf(std::string_view dwixLevel);

// The API's name of the logger's `level`.
std::string_view DwixLogLevelOf(plogger::Level level);

}  // namespace peldor::dwix::util
