/*
 * Maps levels to their names and back through one table, so both directions agree. Lookups are
 * linear scans, and a new level needs a row in the table.
 */
#include "plogger/level.h"

#include <array>
#include <cctype>
#include <string>

namespace peldor::plogger {
namespace {

struct LevelNames {
  Level level;
  std::string_view lower;
  std::string_view upper;
};

constexpr std::array<LevelNames, 7> kLevels = {{
    {Level::Debug, "debug", "DEBUG"},
    {Level::Info, "info", "INFO"},
    {Level::Warn, "warn", "WARN"},
    {Level::Error, "error", "ERROR"},
    {Level::DPanic, "dpanic", "DPANIC"},
    {Level::Panic, "panic", "PANIC"},
    {Level::Fatal, "fatal", "FATAL"},
}};

}  // namespace

std::string_view LevelName(Level level) {
  for (const auto& l : kLevels) {
    if (l.level == level) return l.upper;
  }
  // Reached only by a value without a row in the table.
  return "UNKNOWN";
}

std::string_view LowerLevelName(Level level) {
  for (const auto& l : kLevels) {
    if (l.level == level) return l.lower;
  }
  return "unknown";
}

std::optional<Level> IsValidLevel(std::string_view name) {
  // An empty name counts as valid and means Info; an unknown one gives nullopt.
  if (name.empty()) return Level::Info;
  std::string lower(name);
  // tolower is undefined for negative values, hence the unsigned cast. "Warn" and "WARN" both
  // match "warn".
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& l : kLevels) {
    if (l.lower == lower) return l.level;
  }
  return std::nullopt;
}

}  // namespace peldor::plogger
