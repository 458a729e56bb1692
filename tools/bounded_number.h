// The numeric options of the tools: a whole decimal number within bounds, nothing else.
#pragma once

#include <cstdlib>
#include <optional>

namespace peldor::tools {

inline std::optional<long long> BoundedNumber(const char* text, long long low, long long high) {
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace peldor::tools
