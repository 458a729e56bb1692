/*
 * Tests names by explicit ASCII ranges, which keeps the answers independent of the locale.
 */
#include "util/name_patterns.h"

#include <algorithm>

namespace peldor::util {

bool IsAlphabeticUpperCase(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool IsAlphaNumericDot(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
  });
}

WildcardedName ParseAlphaNumericDotWildcarded(std::string_view s) {
  WildcardedName out;
  if (s.starts_with('*')) {
    out.leading = true;
    s.remove_prefix(1);
  }
  // Looks at what the first strip left, so a lone "*" counts as leading only.
  if (s.ends_with('*')) {
    out.trailing = true;
    s.remove_suffix(1);
  }
  // Returns a fresh value, which drops the flags already set: "*cpu-usage*" reports no wildcards.
  if (!IsAlphaNumericDot(s)) return {};
  out.core = std::string(s);
  return out;
}

}  // namespace peldor::util
