// Test support: the line of a captured log that holds a message.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace peldor::auth::rest {

// The first line of `log` that holds `message` followed by its fields' tab, or "" when none.
inline std::string LogLine(const std::string& log, std::string_view message) {
  std::istringstream lines(log);
  const std::string needle = "\t" + std::string(message) + "\t";
  for (std::string line; std::getline(lines, line);) {
    if (line.find(needle) != std::string::npos) return line;
  }
  return "";
}

}  // namespace peldor::auth::rest
