// For tests: the lines of a captured log that hold a text, so a test can look at the fields of
// one record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::testing {

// The line holding the first `what` at or after `from`; empty when none does.
inline std::string LineOf(const std::string& log, std::string_view what, std::size_t from = 0) {
  const std::size_t at = log.find(what, from);
  if (at == std::string::npos) return {};
  const std::size_t newline = log.rfind('\n', at);
  const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  return log.substr(begin, log.find('\n', at) - begin);
}

// Every line holding `what`, in order (a line holding it twice comes twice).
inline std::vector<std::string> LinesOf(const std::string& log, std::string_view what) {
  std::vector<std::string> lines;
  for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
    lines.push_back(LineOf(log, what, at));
  }
  return lines;
}

}  // namespace peldor::testing
