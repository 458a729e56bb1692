/*
 * Parses Go's number and boolean literals and writes integers and booleans as text. ParseInt and
 * ParseUint share ParseUintAs, which finds the base, accumulates digits and clamps on overflow;
 * ParseInt then applies the sign and the signed limits. ParseFloat first tries the special names,
 * then lets ReadFloat check the grammar and produce a cleaned text for std::from_chars. Errors
 * carry the function name and the quoted input, and wrap ErrSyntax or ErrRange where one of these
 * is the cause.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "base/gofmt/ascii.h"
#include "base/gofmt/quote.h"
#include "base/gofmt/strconv.h"

namespace peldor::base::gofmt {
namespace {

// Sets the one bit in which ASCII cases differ. Digits and lowercase letters stay as they are, but
// other characters may change ('_' does), so the result is only good for comparing with letters.
char Lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

// Wraps the cause, so that Is can still tell a range error from a syntax error; ParseInt depends
// on that.
Error NumError(std::string_view fn, std::string_view num, const Error& cause) {
  return Error::Wrap(
      cause, "strconv." + std::string(fn) + ": parsing " + Quote(num) + ": " + cause.Text());
}

Error OtherNumError(std::string_view fn, std::string_view num, const std::string& text) {
  return Error::New("strconv." + std::string(fn) + ": parsing " + Quote(num) + ": " + text);
}

// Underscores may only separate digits, or a base prefix from a digit.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, so "0x_1" is accepted while "_1" is not.
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]) || (hex && Lower(s[i]) >= 'a' && Lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      // Refuses an underscore at the start, after another underscore or after any other character
      // that is not a digit.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    // An underscore must also be followed by a digit, which rules out "1_.5" and "1_e5".
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// fn is the public function named in the messages. On a range error the value is the largest that
// fits bit_size, not zero, and ParseInt builds on this.
Result<uint64_t> ParseUintAs(std::string_view fn, std::string_view s, int base, int bit_size) {
  if (s.empty()) return {0, NumError(fn, s, ErrSyntax())};
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      // A prefix needs at least one character after it. A bare "0x" is therefore read as octal and
      // fails on the 'x', while a bare "0" leaves no digits and gives 0.
      if (s.size() >= 3 && Lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return {0, OtherNumError(fn, s0, "invalid base " + std::to_string(base))};
  }
  if (bit_size == 0) {
    bit_size = 64;
  } else if (bit_size < 0 || bit_size > 64) {
    return {0, OtherNumError(fn, s0, "invalid bit size " + std::to_string(bit_size))};
  }
  // The smallest n for which n * base no longer fits in 64 bits; for base 10 it is
  // 1844674407370955162. Testing n against it before multiplying catches that overflow.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(base) + 1;
  // 64 bits needs its own case because shifting a 64-bit value by 64 is undefined.
  const uint64_t max_val =
      bit_size == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bit_size) - 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    uint64_t d = 0;
    // Underscores are skipped only when the base was left to the prefix. With an explicit base
    // they end up as a syntax error below.
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (IsDigit(c)) {
      d = static_cast<uint64_t>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<uint64_t>(Lower(c) - 'a' + 10);
    } else {
      return {0, NumError(fn, s0, ErrSyntax())};
    }
    if (d >= static_cast<uint64_t>(base)) return {0, NumError(fn, s0, ErrSyntax())};
    if (n >= cutoff) return {max_val, NumError(fn, s0, ErrRange())};
    n *= static_cast<uint64_t>(base);
    const uint64_t n1 = n + d;
    // n1 < n catches the addition wrapping around, the other test catches narrower widths: "256"
    // with 8 bits returns 255 and a range error.
    if (n1 < n || n1 > max_val) return {max_val, NumError(fn, s0, ErrRange())};
    n = n1;
  }
  // Placement is checked on the text with its prefix, since an underscore may directly follow that
  // prefix.
  if (underscores && !UnderscoreOK(s0)) return {0, NumError(fn, s0, ErrSyntax())};
  return {n, {}};
}

// Only s is lowered, so prefix must be given in lowercase.
size_t CommonPrefixLenIgnoreCase(std::string_view s, std::string_view prefix) {
  size_t n = 0;
  while (n < s.size() && n < prefix.size() && Lower(s[n]) == prefix[n]) ++n;
  return n;
}

// Infinity and NaN in Go's spellings; the whole text must be one of them.
bool Special(std::string_view s, double& out) {
  if (s.empty()) return false;
  double sign = 1;
  size_t nsign = 0;
  std::string_view rest = s;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    nsign = 1;
    rest.remove_prefix(1);
  }
  if (!rest.empty() && Lower(rest[0]) == 'i') {
    size_t n = CommonPrefixLenIgnoreCase(rest, "infinity");
    // Four to seven matching letters count as just "inf", and the length test below then refuses
    // the text: "infin" gives 3, which is not its length of 5.
    if (n > 3 && n < 8) n = 3;
    if ((n == 3 || n == 8) && nsign + n == s.size()) {
      out = sign * std::numeric_limits<double>::infinity();
      return true;
    }
  } else if (nsign == 0 && !rest.empty() && Lower(rest[0]) == 'n') {
    // Reached only without a sign. "+nan" is thus not special, and ReadFloat refuses it for having
    // no digits.
    if (CommonPrefixLenIgnoreCase(rest, "nan") == 3 && s.size() == 3) {
      out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
  }
  return false;
}

// A float literal checked against Go's grammar, without sign and underscores, ready for
// from_chars; `magnitude` estimates the power of the base of the value, to tell overflow
// from underflow when from_chars reports the value out of range.
struct FloatText {
  bool neg = false;
  bool hex = false;
  std::string body;
  long magnitude = 0;
};

bool ReadFloat(std::string_view s, FloatText& out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    out.neg = s[i] == '-';
    ++i;
  }
  // The prefix is left out of body because from_chars does not accept one in its hexadecimal
  // format.
  if (i + 2 < s.size() && s[i] == '0' && Lower(s[i + 1]) == 'x') {
    out.hex = true;
    i += 2;
  }
  bool underscores = false;
  bool saw_dot = false;
  bool saw_digits = false;
  bool nonzero = false;
  long int_digits = 0;     // digits before the point, from the first non-zero one
  long leading_zeros = 0;  // zeros after the point before the first non-zero digit
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      // A second point ends the mantissa, and the check that the whole text was used then fails.
      if (saw_dot) break;
      saw_dot = true;
      out.body += '.';
      continue;
    }
    const bool digit = IsDigit(c) || (out.hex && Lower(c) >= 'a' && Lower(c) <= 'f');
    if (!digit) break;
    saw_digits = true;
    out.body += c;
    if (c != '0') nonzero = true;
    // Zeros before the first other digit are not counted, so "000123" has three integer digits.
    if (!saw_dot && nonzero) ++int_digits;
    if (saw_dot && !nonzero) ++leading_zeros;
  }
  if (!saw_digits) return false;
  long exp = 0;
  bool saw_exp = false;
  if (i < s.size() && Lower(s[i]) == (out.hex ? 'p' : 'e')) {
    ++i;
    if (i >= s.size()) return false;
    bool exp_neg = false;
    if (s[i] == '+' || s[i] == '-') {
      exp_neg = s[i] == '-';
      ++i;
    }
    if (i >= s.size() || !IsDigit(s[i])) return false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      // Digits after the exponent has reached 100000 are consumed but ignored. It stays below a
      // million, and the long cannot overflow.
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (exp_neg) exp = -exp;
    saw_exp = true;
    out.body += out.hex ? 'p' : 'e';
    out.body += std::to_string(exp);
  }
  if (out.hex && !saw_exp) return false;  // a hexadecimal mantissa needs a 'p' exponent
  if (i != s.size()) return false;
  if (underscores && !UnderscoreOK(s)) return false;
  // A hexadecimal digit is worth four powers of two. "1234e5" gives 4 + 5 = 9, and "0.001" gives
  // -2 for its two zeros after the point.
  out.magnitude = (int_digits > 0 ? int_digits : -leading_zeros) * (out.hex ? 4 : 1) + exp;
  return true;
}

template <class Float>
Result<double> ParseAs(std::string_view s) {
  constexpr std::string_view kFn = "ParseFloat";
  double special = 0;
  // Tried first because these names contain no number that ReadFloat could accept.
  if (Special(s, special)) return {special, {}};
  FloatText text;
  if (!ReadFloat(s, text)) return {0, NumError(kFn, s, ErrSyntax())};
  Float v = 0;
  const char* begin = text.body.data();
  const char* end = begin + text.body.size();
  // Parsing straight into Float rounds once to the wanted width. Going through double to reach a
  // float could round twice and give a different value.
  const std::from_chars_result res = std::from_chars(
      begin, end, v, text.hex ? std::chars_format::hex : std::chars_format::general);
  double value = v;
  Error err;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports the same error for values too large and too small, and leaves v alone.
    // "1e400" has magnitude 401 and becomes infinity with a range error; "1e-400" has -399 and
    // becomes zero without an error.
    if (text.magnitude > 0) {
      value = std::numeric_limits<double>::infinity();
      err = NumError(kFn, s, ErrRange());
    } else {
      value = 0;
    }
  } else if (res.ec != std::errc() || res.ptr != end) {
    return {0, NumError(kFn, s, ErrSyntax())};
  } else if (std::isinf(v)) {
    err = NumError(kFn, s, ErrRange());
  }
  // The sign was kept out of body and is applied last, so "-0" gives negative zero and an overflow
  // gives infinity of the right sign.
  return {text.neg ? -value : value, err};
}

}  // namespace

// One shared instance, built on first use, so it is ready even for code that runs during static
// initialization.
const Error& ErrSyntax() {
  static const Error err = Error::New("invalid syntax");
  return err;
}

const Error& ErrRange() {
  static const Error err = Error::New("value out of range");
  return err;
}

std::string FormatInt(int64_t v, int base) {
  if (v >= 0) return FormatUint(static_cast<uint64_t>(v), base);
  // Converted before it is negated, as negating the smallest int64_t would overflow.
  return "-" + FormatUint(-static_cast<uint64_t>(v), base);
}

std::string FormatUint(uint64_t v, int base) {
  // Base 2 needs the most room, 64 digits. to_chars requires a base from 2 to 36 and writes no
  // terminator, so the end comes from res.ptr.
  char buf[72];
  const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, res.ptr);
}

std::string FormatBool(bool b) { return b ? "true" : "false"; }

// Only these spellings count; mixed case such as "tRUE" is a syntax error.
Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    return {true, {}};
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return {false, {}};
  }
  return {false, NumError("ParseBool", s, ErrSyntax())};
}

Result<uint64_t> ParseUint(std::string_view s, int base, int bit_size) {
  return ParseUintAs("ParseUint", s, base, bit_size);
}

Result<int64_t> ParseInt(std::string_view s, int base, int bit_size) {
  constexpr std::string_view kFn = "ParseInt";
  if (s.empty()) return {0, NumError(kFn, s, ErrSyntax())};
  const std::string_view s0 = s;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  // Errors other than range carry ParseInt's name and the text with its sign.
  const Result<uint64_t> un = ParseUintAs(kFn, s, base, bit_size);
  // A range error is let through on purpose: its clamped value fails a signed limit below, which
  // reports it again. With 8 bits "300" arrives as 255 and leaves as 127 with a range error.
  if (un.err && !un.err.Is(ErrRange())) {
    if (un.err.Is(ErrSyntax())) return {0, NumError(kFn, s0, ErrSyntax())};
    const std::string& text = un.err.Text();
    // Takes the reason after the last colon, such as "invalid base 1", and reports it again with
    // the signed text.
    return {0, OtherNumError(kFn, s0, text.substr(text.rfind(": ") + 2))};
  }
  if (bit_size == 0) bit_size = 64;
  // bit_size is within 1 to 64 here, since ParseUintAs has refused other values, so the shift is
  // defined.
  const uint64_t cutoff = uint64_t{1} << (bit_size - 1);
  // The negative side reaches one further: with 8 bits cutoff is 128, so "128" is out of range and
  // "-128" is not.
  if (!neg && un.value >= cutoff) {
    return {static_cast<int64_t>(cutoff - 1), NumError(kFn, s0, ErrRange())};
  }
  if (neg && un.value > cutoff) {
    return {static_cast<int64_t>(-cutoff), NumError(kFn, s0, ErrRange())};
  }
  const auto n = static_cast<int64_t>(un.value);
  // Negating the unsigned value also works for a magnitude of 2^63, which becomes the smallest
  // int64_t.
  return {neg ? static_cast<int64_t>(-un.value) : n, {}};
}

Result<double> ParseFloat(std::string_view s, int bit_size) {
  if (bit_size == 32) return ParseAs<float>(s);
  return ParseAs<double>(s);
}

}  // namespace peldor::base::gofmt
