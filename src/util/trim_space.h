// White-space trimming with the service's definition of white space: the ASCII spaces and
// controls \t \n \v \f \r, and the Unicode spaces (U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) written in UTF-8.
#pragma once

#include <string_view>

namespace peldor::util {

// `s` without white space at either end (a view into `s`).
std::string_view TrimSpace(std::string_view s);

// Go's unicode.IsSpace: the ASCII white space, U+0085, U+00A0 and the Unicode space separators.
bool IsSpaceRune(char32_t r);

}  // namespace peldor::util
