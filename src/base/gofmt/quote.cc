/*
 * Turns text and code points into Go's quoted and U+ forms. Quote walks its input one decoded rune
 * at a time and QuoteRune handles a single value, and both pass runes to one shared escaper that
 * differs only in the quote character. That escaper asks IsPrint whether a rune may stand as it
 * is. Undecodable bytes are written by Quote itself, because they have no rune to escape.
 */
#include "base/gofmt/quote.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/utf8/utf8.h"

namespace peldor::base::gofmt {
namespace {

using utf8::AppendRune;
using utf8::RuneError;
using utf8::ValidRune;

void AppendEscapedRune(std::string& out, char32_t r, char quote) {
  // This test comes before IsPrint because quotes and backslashes are printable and would
  // otherwise go out unescaped.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    AppendRune(out, r);
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (!ValidRune(r)) {
    out += "\\ufffd";
  } else if (r < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (!ValidRune(r)) return false;
  // Space separators are not listed, so U+00A0 is escaped, as are format characters such as
  // U+00AD.
  switch (u_charType(static_cast<UChar32>(r))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const utf8::DecodedRune d = utf8::DecodeRune(s);
    // Invalid() tells a bad byte from a genuine U+FFFD in the text, which stays as it is. The raw
    // byte is printed so that the original input can be recovered.
    if (d.Invalid()) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[0]));
    } else {
      AppendEscapedRune(out, d.rune, '"');
    }
    s.remove_prefix(d.width);
  }
  out += '"';
  return out;
}

std::string QuoteRune(char32_t r) {
  std::string out = "'";
  // An invalid value is replaced before escaping, and since U+FFFD is printable it appears as the
  // character itself.
  AppendEscapedRune(out, ValidRune(r) ? r : RuneError, '\'');
  out += '\'';
  return out;
}

std::string FormatU(char32_t r) { return fmt::format("U+{:04X}", static_cast<uint32_t>(r)); }

}  // namespace peldor::base::gofmt
