/*
 * Writes floating-point numbers as Go's strconv does. Format settles NaN, infinities and the sign,
 * gets the decimal digits from std::to_chars as a Digits value, and lays them out through AppendE
 * or AppendF. Rounding happens once, inside to_chars; what follows only places digits and pads
 * with zeros.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/gofmt/strconv.h"

namespace peldor::base::gofmt {
namespace {

// A decimal number 0.d1d2d3... * 10^dp, as Go's formatter lays digits out.
struct Digits {
  // For example 1234.5 is "12345" with dp 4, and 0.00012 is "12" with dp -3.
  std::string d;  // significant digits, no leading zeros; empty for zero
  int dp = 0;     // position of the decimal point relative to the first digit
};

// A negative prec asks to_chars for the shortest digits that read back as the same Float. One
// digit stands before the point, so dp is the exponent plus one: 1.2345e+03 gives dp 4.
template <class Float>
Digits FromScientific(Float v, int prec) {
  char buf[128];
  const std::to_chars_result res =
      prec < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
               : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = text.find('e');
  Digits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.d += c;
  }
  const int exp = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  out.dp = out.d.empty() ? 0 : exp + 1;
  return out;
}

template <class Float>
Digits FromFixed(Float v, int prec) {
  char buf[512];
  const std::to_chars_result res =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t point = text.find('.');
  Digits out;
  // Starts as the count of digits before the point and drops by one for each leading zero, also
  // those after the point. "0.00123" starts at 1, skips three zeros and ends at -2.
  int int_digits = static_cast<int>(point == std::string_view::npos ? text.size() : point);
  for (char c : text) {
    if (c == '.') continue;
    if (out.d.empty() && c == '0') {
      --int_digits;
      continue;
    }
    out.d += c;
  }
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  out.dp = out.d.empty() ? 0 : int_digits;
  return out;
}

// Positions outside the stored digits read as zero. This pads on both sides: negative positions
// are the zeros after the point in 0.001, those past the end are the stripped trailing ones.
char DigitAt(const Digits& digs, int i) {
  return i >= 0 && i < static_cast<int>(digs.d.size()) ? digs.d[static_cast<size_t>(i)] : '0';
}

// %e: d.ddddde±dd
void AppendE(std::string& out, const Digits& digs, int prec, char fmt) {
  out += digs.d.empty() ? '0' : digs.d[0];
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) out += DigitAt(digs, i);
  }
  out += fmt;
  // The first digit stands before the point, so the exponent is one less than dp. It is written
  // with a sign and at least two digits.
  int exp = digs.d.empty() ? 0 : digs.dp - 1;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

// %f: ddddd.ddddd
void AppendF(std::string& out, const Digits& digs, int prec) {
  if (digs.dp > 0) {
    for (int i = 0; i < digs.dp; ++i) out += DigitAt(digs, i);
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 0; i < prec; ++i) out += DigitAt(digs, digs.dp + i);
  }
}

template <class Float>
std::string Format(Float v, char fmt, int prec) {
  std::string out;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
  if (std::signbit(v)) {
    out += '-';
    v = -v;
  }
  const bool shortest = prec < 0;
  Digits digs;
  // The precision is set to just what shows every digit: 1.5 has two digits and dp 1, so 'f' gets
  // one decimal.
  if (shortest) {
    digs = FromScientific(v, -1);
    const int nd = static_cast<int>(digs.d.size());
    switch (fmt) {
      case 'e':
      case 'E':
        prec = std::max(nd - 1, 0);
        break;
      case 'f':
        prec = std::max(nd - digs.dp, 0);
        break;
      default:
        prec = nd;
        break;
    }
  } else if (fmt == 'f') {
    digs = FromFixed(v, prec);
  } else if (fmt == 'e' || fmt == 'E') {
    digs = FromScientific(v, prec);
  } else {
    // For 'g' the precision counts significant digits, at least one, while to_chars counts only
    // those after the first.
    if (prec == 0) prec = 1;
    digs = FromScientific(v, prec - 1);
  }
  const int nd = static_cast<int>(digs.d.size());
  switch (fmt) {
    case 'e':
    case 'E':
      AppendE(out, digs, prec, fmt);
      return out;
    case 'f':
      AppendF(out, digs, prec);
      return out;
    default:
      break;
  }
  // 'g' / 'G'
  int eprec = prec;
  // The digit count replaces the precision only when the digits reach the point. 100 with
  // precision 10 has one digit and dp 3, so the limit stays 10 and it prints as "100".
  if (eprec > nd && nd >= digs.dp) eprec = nd;
  // The shortest form decides with precision 6, as Go does.
  if (shortest) eprec = 6;
  const int exp = digs.dp - 1;
  // Zero has no digits and takes the plain form. In shortest form 999999 has exponent 5 and stays
  // plain, while 1e6 has exponent 6 and becomes "1e+06".
  if (!digs.d.empty() && (exp < -4 || exp >= eprec)) {
    if (prec > nd) prec = nd;
    AppendE(out, digs, prec - 1, fmt == 'G' ? 'E' : 'e');
    return out;
  }
  // Cutting the precision to the digits present avoids trailing zeros: 1.0 with precision 6 has
  // one digit and dp 1, leaves no decimals and prints "1".
  if (prec > digs.dp) prec = nd;
  AppendF(out, digs, std::max(prec - digs.dp, 0));
  return out;
}

}  // namespace

std::string FormatFloat(double f, char format, int prec, int bit_size) {
  // Narrowed first so that the shortest digits are those that identify the float: 0.1 stored as a
  // float prints "0.1" here and "0.10000000149011612" as a double.
  if (bit_size == 32) return Format(static_cast<float>(f), format, prec);
  return Format(f, format, prec);
}

}  // namespace peldor::base::gofmt
