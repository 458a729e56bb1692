// Text helpers with Go's meaning (its strings and unicode packages), so that code carried over
// keeps its behaviour at the edges: what counts as space, what an empty separator does, which
// letters fold. Pure functions on views, safe from any thread; the results view their input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::strings {

// The ASCII white space of C's isspace: " \t\n\v\f\r".
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// Go's unicode.IsSpace: the ASCII white space, U+0085, U+00A0 and the Unicode space separators
// (U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpace(char32_t r);

// `s` without the white space of IsSpace at either end. A byte that is not valid UTF-8 is not
// space and stops the trimming.
std::string_view TrimSpace(std::string_view s);
// `s` without the runes of `cutset` (UTF-8) at either end, at the front, or at the back.
std::string_view Trim(std::string_view s, std::string_view cutset);
std::string_view TrimLeft(std::string_view s, std::string_view cutset);
std::string_view TrimRight(std::string_view s, std::string_view cutset);

// The pieces of `s` between the occurrences of `sep`: one piece (`s`) when `sep` does not occur,
// and an empty piece at either end where `s` starts or ends with `sep`. An empty `sep` splits
// `s` into its UTF-8 runes (an invalid byte is a piece of its own); an empty `s` with an empty
// `sep` gives no pieces.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);

// ASCII letters folded to one case; other bytes stay as they are.
char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

// Whether `a` and `b` are equal with ASCII letters compared without case: the header names,
// tokens and keys it serves are ASCII. Unlike Go's strings.EqualFold, letters outside ASCII
// compare byte for byte (the Kelvin sign does not match "k").
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace peldor::base::strings
