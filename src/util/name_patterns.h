// Character-class tests for names that callers give (counter and metric names with optional
// "*" wildcards at either end).
#pragma once

#include <string>
#include <string_view>

namespace peldor::util {

// Not empty and only the letters A to Z.
bool IsAlphabeticUpperCase(std::string_view s);
// Not empty and only ASCII letters, digits and dots.
bool IsAlphaNumericDot(std::string_view s);

struct WildcardedName {
  std::string core;
  bool leading = false;   // the text began with "*"
  bool trailing = false;  // the text ended with "*"
};

// One leading and one trailing "*" are stripped and flagged; when what remains is a non-empty
// IsAlphaNumericDot name the result is that core with both flags, otherwise an empty core and
// no flags ("*", "**", a "*" inside the name and any other character all give that).
WildcardedName ParseAlphaNumericDotWildcarded(std::string_view s);

}  // namespace peldor::util
