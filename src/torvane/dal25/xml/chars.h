// Character classes of XML 1.0: what may appear in a document and what may form a name.
#pragma once

#include <string_view>

namespace peldor::torvane::dal25::xml {

// The Char production: #x9, #xA, #xD, #x20-#xD7FF, #xE000-#xFFFD, #x10000-#x10FFFF.
inline bool isInCharacterRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

// Whether `s` is an XML name under the character classes of XML 1.0 Appendix B: a Letter, "_"
// or ":" first, then Letters, Digits, CombiningChars, Extenders, ".", "-", "_" or ":". Invalid
// UTF-8 is no name.
bool isName(std::string_view s);
inline bool isNameString(std::string_view s) { return isName(s); }

// The two classes, as sorted tables of inclusive code-point ranges: `first` holds what may
// start a name (Letter, "_", ":"), `second` what may only follow (Digit, CombiningChar,
// Extender, ".", "-").
struct RuneRange {
  char32_t lo;
  char32_t hi;
};
bool InFirst(char32_t r);
bool InSecond(char32_t r);

}  // namespace peldor::torvane::dal25::xml
