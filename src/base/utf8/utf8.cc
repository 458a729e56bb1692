/*
 * Decodes, checks and encodes UTF-8 one rune at a time. DecodeRune holds the validity rules: the
 * first byte fixes the length and the range allowed for the second, and each later byte adds six
 * bits. DecodeLastRune and Valid call it, so all three agree on what is valid.
 */
#include "base/utf8/utf8.h"

namespace peldor::base::utf8 {

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t n = 0;
  char32_t r = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    r = b0 & 0x0F;
    // E0 A0 80 is U+0800, the first value that needs three bytes.
    if (b0 == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    r = b0 & 0x07;
    // F0 90 80 80 is U+10000, the first value that needs four bytes.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {RuneError, 1};
  }
  if (s.size() < n) return {RuneError, 1};
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Only the second byte has a narrowed range.
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {RuneError, 1};
    // For E2 82 AC, r goes from 0x2 to 0x82 to 0x20AC.
    r = (r << 6) | (b & 0x3F);
  }
  return {r, n};
}

DecodedRune DecodeLastRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  // A rune is at most four bytes: look back over up to three continuation bytes for its start.
  std::size_t start = s.size() - 1;
  const std::size_t limit = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  DecodedRune d = DecodeRune(s.substr(start));
  // The rune found must end exactly at the end of the text. In E2 82 AC 80 the start is at 0 but
  // the width is 3, not 4, so the last byte is invalid.
  if (start + d.width != s.size()) return {RuneError, 1};
  return d;
}

bool ValidRune(char32_t r) { return r <= 0x10FFFF && (r < 0xD800 || r > 0xDFFF); }

bool Valid(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // A rune from a text that is not empty has a width of at least 1, so the loop always advances.
    if (d.Invalid()) return false;
    s.remove_prefix(d.width);
  }
  return true;
}

void AppendRune(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = RuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    // 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace peldor::base::utf8
