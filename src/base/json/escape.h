// Text and number forms of JSON values exactly as the Go encoder writes them, so what we emit is
// byte-for-byte what clients of the earlier service received. Pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace peldor::base::json {

// Appends `text` as a quoted JSON string. Control characters other than \n \r \t become \u00xx
// (lower-case hex), U+2028 and U+2029 become \u2028 / \u2029, each invalid UTF-8 byte becomes
// \ufffd, and with `escape_html` the characters < > & become \u003c \u003e \u0026.
void AppendQuoted(std::string& out, std::string_view text, bool escape_html = true);

// Bytes that need a closer look when quoted, per byte value: 1 always, 2 only when HTML is
// escaped. Looked up rather than computed, because every byte of every string written passes here.
inline constexpr std::array<std::uint8_t, 256> kEscapeClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) t[static_cast<size_t>(c)] = 1;
  }
  t['<'] = t['>'] = t['&'] = 2;
  return t;
}();

// The bits of kEscapeClass that matter.
inline std::uint8_t EscapeMask(bool escape_html) { return escape_html ? 3 : 1; }

// Appends a finite float the way Go's JSON encoder does: the shortest text that reads back to the
// same value at `bits` width (32 or 64); plain decimal when 1e-6 <= |v| < 1e21 (or v is zero),
// otherwise exponent form without a padded exponent ("1e-7", "1e+21", "1.5e+300"). Callers reject
// NaN and infinities before calling: they have no JSON form.
void AppendFloat(std::string& out, double v, int bits);

}  // namespace peldor::base::json
