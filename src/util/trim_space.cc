/*
 * Trims by decoding one rune at a time from the front and then from the back, so multi-byte spaces
 * are removed whole. Bytes that do not decode end the trimming.
 */
#include "util/trim_space.h"

#include "base/utf8/utf8.h"

namespace peldor::util {

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const base::utf8::DecodedRune d = base::utf8::DecodeRune(s);
    if (d.Invalid() || !IsSpaceRune(d.rune)) break;
    s.remove_prefix(d.width);
  }
  while (!s.empty()) {
    // Looking at single bytes would not do: "à" is C3 A0 in UTF-8, and its last byte alone would
    // match 0xA0.
    const base::utf8::DecodedRune d = base::utf8::DecodeLastRune(s);
    if (d.Invalid() || !IsSpaceRune(d.rune)) break;
    s.remove_suffix(d.width);
  }
  return s;
}

}  // namespace peldor::util
