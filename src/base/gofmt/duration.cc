/*
 * Converts durations to and from Go's text form in exact integer nanoseconds. Formatting builds
 * the text from right to left, prepending the smallest unit first and passing what is left on to
 * the next. Parsing reads number and unit pairs from left to right and adds them up as an unsigned
 * magnitude, with the sign applied at the end. Failures come back as errors that quote the whole
 * input through TimeQuote.
 */
#include "base/gofmt/duration.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "base/gofmt/ascii.h"

namespace peldor::base::gofmt {
namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
// 2^63 is the magnitude of the smallest Duration and one more than the largest. Magnitudes may
// reach it while parsing, and only a negative result may keep it.
constexpr uint64_t kLimit = uint64_t{1} << 63;

// Prepends the fraction v / 10^prec (".12", nothing when zero) and returns v / 10^prec.
uint64_t PrependFraction(std::string& out, uint64_t v, int prec) {
  std::string frac;
  bool print = false;
  // Digits come off the low end, and zeros are dropped until the first other digit, which trims
  // the fraction. With v = 1500 and prec = 3 the digits are 0, 0, 5: ".5" is prepended and 1
  // returned.
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) frac.insert(frac.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + frac);
  return v;
}

void PrependInt(std::string& out, uint64_t v) { out.insert(0, fmt::format("{}", v)); }

Error Invalid(std::string_view orig) {
  return Error::New("time: invalid duration " + TimeQuote(orig));
}

// Zero stands for an unknown name, which no real unit can be. The caller must test for it before
// dividing by the unit.
uint64_t UnitOf(std::string_view u) {
  static constexpr std::pair<std::string_view, uint64_t> kUnits[] = {{"ns", kNanosecond},
                                                                     {"us", kMicrosecond},
                                                                     {"\u00b5s", kMicrosecond},
                                                                     {"\u03bcs", kMicrosecond},
                                                                     {"ms", kMillisecond},
                                                                     {"s", kSecond},
                                                                     {"m", kMinute},
                                                                     {"h", kHour}};
  for (const auto& [name, unit] : kUnits) {
    if (name == u) return unit;
  }
  return 0;
}

}  // namespace

std::string TimeQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Unsigned, since a plain char may be negative for bytes from 0x80 up and would then fail the
    // comparison. Multibyte characters are escaped byte by byte, so a degree sign becomes
    // \xc2\xb0.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || b < ' ') {
      out += fmt::format("\\x{:02x}", b);
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string FormatDuration(Duration d) {
  const int64_t count = d.count();
  const bool neg = count < 0;
  uint64_t u = static_cast<uint64_t>(count);
  // Negated as unsigned, which is well defined for the smallest Duration too and gives 2^63.
  if (neg) u = -u;
  std::string out;
  if (u < kSecond) {
    int prec = 0;
    if (u == 0) return "0s";
    if (u < kMicrosecond) {
      out = "ns";
    } else if (u < kMillisecond) {
      prec = 3;
      out = "\u00b5s";
    } else {
      prec = 6;
      out = "ms";
    }
    u = PrependFraction(out, u, prec);
    PrependInt(out, u);
  } else {
    out = "s";
    // For 5400 s this leaves 5400 whole seconds and no fraction. Then 5400 % 60 gives "0s", 90 %
    // 60 gives "30m0s" and the remaining 1 gives "1h30m0s". Once a larger unit appears, the
    // smaller ones are printed even when zero.
    u = PrependFraction(out, u, 9);
    PrependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      PrependInt(out, u % 60);
      u /= 60;
      // Hours are the largest unit: days differ in length.
      if (u > 0) {
        out.insert(0, "h");
        PrependInt(out, u);
      }
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

Result<Duration> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // The one number accepted without a unit. The sign is already gone, so "+0" and "-0" pass as
  // well.
  if (s == "0") return {};
  if (s.empty()) return {{}, Invalid(orig)};
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return {{}, Invalid(orig)};
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Checked before multiplying, so that v * 10 plus a digit cannot wrap around 64 bits. The
      // check after it then enforces the exact limit.
      if (v > kLimit / 10) return {{}, Invalid(orig)};
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kLimit) return {{}, Invalid(orig)};
    }
    const bool pre = i > 0;
    s.remove_prefix(i);
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      size_t j = 0;
      for (; j < s.size() && IsDigit(s[j]); ++j) {
        // Fraction digits that no longer fit are still consumed but have no effect, so a very long
        // fraction loses precision instead of failing.
        if (overflow) continue;
        if (f > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const uint64_t y = f * 10 + static_cast<uint64_t>(s[j] - '0');
        if (y > kLimit) {
          overflow = true;
          continue;
        }
        f = y;
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // One side of the point must have a digit: "5.s" and ".5s" pass, ".s" does not.
    if (!pre && !post) return {{}, Invalid(orig)};
    // The unit runs up to the next digit or point, so in "1m30s" the first name is "m" and the
    // loop goes on with "30s".
    size_t k = 0;
    while (k < s.size() && s[k] != '.' && !IsDigit(s[k])) ++k;
    if (k == 0) return {{}, Error::New("time: missing unit in duration " + TimeQuote(orig))};
    const std::string_view name = s.substr(0, k);
    s.remove_prefix(k);
    const uint64_t unit = UnitOf(name);
    if (unit == 0) {
      return {
          {},
          Error::New("time: unknown unit " + TimeQuote(name) + " in duration " + TimeQuote(orig))};
    }
    // Dividing the limit instead of multiplying v keeps the test itself from overflowing.
    if (v > kLimit / unit) return {{}, Invalid(orig)};
    v *= unit;
    // scale is ten to the number of digits in f. For "1.5h", f is 5 and scale 10, so 5 * (3.6e12 /
    // 10) adds 1.8e12 ns, half an hour. Anything below a nanosecond is cut off by the cast.
    if (f > 0) {
      // A double is exact enough here: the fraction of the largest unit is below 3.6e12 ns.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return {{}, Invalid(orig)};
    }
    total += v;
    if (total > kLimit) return {{}, Invalid(orig)};
  }
  // Handled before the check below because a total of exactly 2^63 is valid only with a minus
  // sign, where it becomes the smallest Duration.
  if (neg) return {Duration(static_cast<int64_t>(-total)), {}};
  if (total > kLimit - 1) return {{}, Invalid(orig)};
  return {Duration(static_cast<int64_t>(total)), {}};
}

}  // namespace peldor::base::gofmt
