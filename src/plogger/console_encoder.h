// The console line layout of every log record:
//
//   <time>\t<LEVEL>\t<dir>/<file>:<line>\t<message>\t{"Peldor": "MVP", "<key>": <value>, ...}
//
// followed, for records that carry one, by a newline and the stack trace, and always by "\n".
// The time is UTC in whole seconds with a trailing "Z"; the level is the capital name, wrapped
// in a colour escape sequence only for the terminal streams.
#pragma once

#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "plogger/field.h"
#include "plogger/level.h"

namespace peldor::plogger {

struct Entry {
  Level level = Level::Info;
  base::Time time;
  std::source_location caller;
  std::string_view message;
  std::span<const Field> constant_fields;  // written first, e.g. "Peldor": "MVP"
  std::span<const Field* const> fields;    // the record's own, in the order given
  std::string_view stack;                  // empty: no stack trace follows the line
};

void AppendConsoleLine(std::string& out, const Entry& entry, bool colour);

// 2024-05-01T12:34:56Z for any time within that second, whatever the host's time zone.
void AppendUtcSeconds(std::string& out, base::Time time);

// The last directory and the file name of a source path: "plogger/plogger.cc".
std::string_view ShortCallerPath(std::string_view path);

}  // namespace peldor::plogger
