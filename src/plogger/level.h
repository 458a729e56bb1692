// Log levels and the atomic level that an output compares records against.
//
// A record is written by an output when its level is at or above the output's level. The atomic
// level is shared between a logger and whoever changes its level at run time, so a change
// applies to the very next record; it is safe to read and set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace peldor::plogger {

enum class Level : int8_t {
  Debug = -1,
  Info = 0,
  Warn = 1,
  Error = 2,
  DPanic = 3,  // development mode is never on, so this only logs
  Panic = 4,   // logs, then the calling thread throws base::Panic with the message
  Fatal = 5,   // logs, flushes and ends the process with status 1
};

// The capital name written in log lines: "DEBUG", "INFO", ..., "FATAL".
std::string_view LevelName(Level level);
// The lower-case name by which callers set and read a level: "debug", "info", ..., "fatal".
std::string_view LowerLevelName(Level level);

// Parses a level name in any mixture of cases ("warn", "WARN", "Warn"); the empty text means
// info. No value for an unknown name.
std::optional<Level> IsValidLevel(std::string_view name);

class AtomicLevel {
 public:
  explicit AtomicLevel(Level level = Level::Debug) : value_(static_cast<int32_t>(level)) {}
  AtomicLevel(const AtomicLevel&) = delete;
  AtomicLevel& operator=(const AtomicLevel&) = delete;

  Level Get() const { return static_cast<Level>(value_.load(std::memory_order_relaxed)); }
  void Set(Level level) { value_.store(static_cast<int32_t>(level), std::memory_order_relaxed); }
  bool Enabled(Level level) const {
    return static_cast<int32_t>(level) >= value_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<int32_t> value_;
};

}  // namespace peldor::plogger
