// UTF-8 as Go's unicode/utf8 reads and writes it: only the shortest encoding of a code point
// outside the surrogates and at most U+10FFFF is valid; anything else reads as RuneError one byte
// at a time. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace peldor::base::utf8 {

inline constexpr char32_t RuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t width;
  // True for a byte that starts no valid encoding ({RuneError, 1}); an encoded U+FFFD is valid.
  bool Invalid() const { return width == 1 && rune == RuneError; }
};

// The rune at the front of `s` and its width; {RuneError, 0} for an empty text, {RuneError, 1}
// for a byte that starts no valid encoding.
DecodedRune DecodeRune(std::string_view s);
// The rune at the end of `s`, with the same rules.
DecodedRune DecodeLastRune(std::string_view s);

// Whether `r` is a code point that UTF-8 can encode: at most U+10FFFF, no surrogate.
bool ValidRune(char32_t r);
// Whether all of `s` is valid UTF-8.
bool Valid(std::string_view s);

// Appends the encoding of `r` (of RuneError for values that are not valid runes).
void AppendRune(std::string& out, char32_t r);

}  // namespace peldor::base::utf8
