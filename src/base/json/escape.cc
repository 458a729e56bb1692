#include "base/json/escape.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/utf8/utf8.h"

namespace peldor::base::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void AppendQuoted(std::string& out, std::string_view text, bool escape_html) {
  out.push_back('"');
  const std::uint8_t mask = EscapeMask(escape_html);
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((kEscapeClass[c] & mask) == 0) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const utf8::DecodedRune d = utf8::DecodeRune(text.substr(i));
      const size_t n = d.Invalid() ? 0 : d.width;
      if (n == 0) {
        out.append(text, start, i - start);
        out.append("\\ufffd");
        i += 1;
        start = i;
        continue;
      }
      // U+2028 and U+2029 are valid JSON but end lines in JavaScript source.
      if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
        out.append(text, start, i - start);
        out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        i += 3;
        start = i;
        continue;
      }
      i += n;
      continue;
    }
    out.append(text, start, i - start);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    ++i;
    start = i;
  }
  out.append(text, start, text.size() - start);
  out.push_back('"');
}

void AppendFloat(std::string& out, double v, int bits) {
  // The shortest digits that read back to v come from to_chars' scientific form ("d.ddde±XX").
  // Its fixed form is not used: where two texts are equally short it prefers the exact value's
  // digits ("100000002004087734272" for 1e20f), while Go pads the shortest digits with zeros.
  char buf[64];
  std::to_chars_result r =
      bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v),
                                 std::chars_format::scientific)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exp = 0;
  std::string_view exp_text = text.substr(e + 1);
  bool negative_exp = exp_text.front() == '-';
  std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exp);
  if (negative_exp) exp = -exp;

  std::string digits;
  digits.push_back(mantissa.front());
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));

  double abs = std::fabs(v);
  bool exponent_form = false;
  if (abs != 0) {
    if (bits == 32) {
      float f = static_cast<float>(abs);
      exponent_form = f < 1e-6f || f >= 1e21f;
    } else {
      exponent_form = abs < 1e-6 || abs >= 1e21;
    }
  }
  if (exponent_form) {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    // Go writes at least two exponent digits and then drops a leading zero: "1e-07" -> "1e-7".
    out.append(std::to_string(exp < 0 ? -exp : exp));
    return;
  }
  int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits);
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out.append(digits);
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
}

}  // namespace peldor::base::json
