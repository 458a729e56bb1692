// Shell-style patterns as the property filter matches texts with: "*" any run of characters
// other than "/", "?" one such character, "[...]" a class of characters or ranges ("^" first
// negates it), "\" takes the next character as it is. A pattern must match the whole text.
#pragma once

#include <string_view>

namespace peldor::torvane::property {

// Whether `pattern` matches all of `name`. A malformed pattern (an unclosed or empty class, a
// range without an end, a trailing "\") matches nothing, whatever the name.
bool MatchPattern(std::string_view pattern, std::string_view name);

}  // namespace peldor::torvane::property
