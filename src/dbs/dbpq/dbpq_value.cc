/*
 * Converts values to and from PostgreSQL's text forms. The Format functions write arguments; on
 * the way back Scanner takes a column's text out of the libpq result and a scanText overload
 * parses it into the destination. The parsers are strict: text left over after a value is an
 * error, and the destination is written only once the whole text has been accepted. Array literals
 * are split into element texts here, and the vector overload in the header then scans each element
 * by itself.
 */
#include "dbs/dbpq/dbpq_value.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cmath>

namespace peldor::dbs {
namespace {

using std::chrono::days;
using std::chrono::microseconds;

// {:?} quotes and escapes the text, so control characters stay visible in the message.
base::Error badText(std::string_view what, std::string_view text) {
  return base::Error::New(fmt::format("cannot read {:?} as {}", text, what));
}

template <class T>
base::Error scanInteger(std::string_view text, T* dst, std::string_view what) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both checks are needed: "2147483648" for an int32 sets ec, while "12x" parses as 12 and only
  // the end pointer shows the rest.
  if (ec != std::errc() || end != text.data() + text.size()) return badText(what, text);
  *dst = v;
  return {};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a run of decimal digits at `pos`; false when there is none.
bool readDigits(std::string_view s, size_t& pos, int64_t& out, size_t maxDigits = 18) {
  size_t start = pos;
  out = 0;
  // The cap keeps out within int64_t, as 18 digits always fit. Digits beyond it stay unread: with
  // a cap of 2, "123" gives 12 and leaves pos at the 3, where the caller's next check fails.
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < maxDigits) {
    out = out * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Moves pos only on a match, so it also serves to test for optional parts.
bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// A float argument arrives widened: 0.1f is written as 0.10000000149011612, which reads back as
// the same float.
std::string FormatFloat8(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return fmt::format("{}", v);
}

std::string FormatTimestamp(base::Time t) {
  // floor, not a cast, which would round times before 1970 towards the future: 1 ns before the
  // epoch becomes 23:59:59.999999 on 1969-12-31. Flooring to the day likewise keeps the time of
  // day from going negative.
  auto us = std::chrono::floor<microseconds>(t);
  auto day = std::chrono::floor<days>(us);
  std::chrono::year_month_day ymd(day);
  std::chrono::hh_mm_ss<microseconds> hms(us - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}+00", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                     hms.subseconds().count());
}

std::string FormatBytea(const Bytes& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + 2 * b.size());
  for (uint8_t c : b) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

// Every element except NULL is quoted, so commas, braces, blanks, an empty string and the word
// NULL need no special care; inside quotes only the quote and the backslash are escaped. The
// elements a"b and nullopt give {"a\"b",NULL}.
std::string SqlArg::FormatArrayLiteral(const std::vector<std::optional<std::string>>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (!items[i]) {
      out.append("NULL");
      continue;
    }
    out.push_back('"');
    for (char c : *items[i]) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('}');
  return out;
}

base::Error scanText(std::string_view text, int64_t* dst) {
  return scanInteger(text, dst, "int64");
}
base::Error scanText(std::string_view text, int32_t* dst) {
  return scanInteger(text, dst, "int32");
}

base::Error scanText(std::string_view text, double* dst) {
  double v = 0;
  // from_chars also takes "Infinity", "-Infinity" and "NaN", in any letter case.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return badText("float64", text);
  *dst = v;
  return {};
}

base::Error scanText(std::string_view text, float* dst) {
  float v = 0;
  // Parsed as float directly, since going through double could round twice.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return badText("float32", text);
  *dst = v;
  return {};
}

base::Error scanText(std::string_view text, bool* dst) {
  if (text == "t" || text == "true") {
    *dst = true;
  } else if (text == "f" || text == "false") {
    *dst = false;
  } else {
    return badText("bool", text);
  }
  return {};
}

base::Error scanText(std::string_view text, std::string* dst) {
  dst->assign(text);
  return {};
}

base::Error scanText(std::string_view text, Bytes* dst) {
  // A bare "\x" is the empty value. The even length guarantees that text[i + 1] below exists.
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
    return badText("bytea in hex form", text.substr(0, 16));
  }
  Bytes out;
  out.reserve((text.size() - 2) / 2);
  for (size_t i = 2; i < text.size(); i += 2) {
    int hi = hexValue(text[i]);
    int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return badText("bytea in hex form", text.substr(0, 16));
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  *dst = std::move(out);
  return {};
}

// "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM[:SS]]]", the ISO output of timestamp and timestamptz
// (without an offset the value is taken as UTC).
base::Error scanText(std::string_view text, base::Time* dst) {
  size_t pos = 0;
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool ok = readDigits(text, pos, year, 6) && expect(text, pos, '-') &&
            readDigits(text, pos, month, 2) && expect(text, pos, '-') &&
            readDigits(text, pos, day, 2) && expect(text, pos, ' ') &&
            readDigits(text, pos, hour, 2) && expect(text, pos, ':') &&
            readDigits(text, pos, minute, 2) && expect(text, pos, ':') &&
            readDigits(text, pos, second, 2);
  if (!ok) return badText("timestamp", text);
  int64_t micros = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    int64_t frac = 0;
    if (!readDigits(text, pos, frac, 6)) return badText("timestamp", text);
    // The server drops trailing zeros, so the digits are scaled to microseconds: ".5" reads as 5
    // and becomes 500000.
    for (size_t n = pos - start; n < 6; ++n) frac *= 10;
    micros = frac;
  }
  int64_t offsetSecs = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int64_t oh = 0, om = 0, os = 0;
    if (!readDigits(text, pos, oh, 2)) return badText("timestamp", text);
    // Minutes and seconds of the offset are optional, but a colon must be followed by digits.
    if (expect(text, pos, ':') && !readDigits(text, pos, om, 2)) return badText("timestamp", text);
    if (expect(text, pos, ':') && !readDigits(text, pos, os, 2)) return badText("timestamp", text);
    // The sign covers all parts: "-05:30" is -(18000 + 1800) = -19800 seconds.
    offsetSecs = sign * (oh * 3600 + om * 60 + os);
  }
  // Catches whatever the steps above left unread, such as a " BC" suffix or a seventh fraction
  // digit.
  if (pos != text.size()) return badText("timestamp", text);
  std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(year)),
                                  std::chrono::month(static_cast<unsigned>(month)),
                                  std::chrono::day(static_cast<unsigned>(day))};
  // Refuses dates that do not exist, such as 2023-02-29 or month 13.
  if (!ymd.ok()) return badText("timestamp", text);
  // Local time minus offset is UTC: 12:00:00+02 becomes 10:00:00.
  auto t = std::chrono::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second - offsetSecs) + microseconds(micros);
  *dst = std::chrono::time_point_cast<base::Duration>(t);
  return {};
}

base::Result<std::vector<std::optional<std::string>>> parseArrayLiteral(std::string_view text) {
  using Items = std::vector<std::optional<std::string>>;
  size_t pos = 0;
  if (!text.empty() && text[0] == '[') {  // explicit bounds, as in "[0:2]={1,2,3}"
    pos = text.find('=');
    if (pos == std::string_view::npos) return {{}, badText("array", text)};
    ++pos;
  }
  if (!expect(text, pos, '{')) return {{}, badText("array", text)};
  Items items;
  // The empty array is settled here because the loop below reads at least one element and would
  // turn "{}" into one empty string.
  if (expect(text, pos, '}')) {
    if (pos != text.size()) return {{}, badText("array", text)};
    return {std::move(items), {}};
  }
  for (;;) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return {{}, badText("array", text)};
    if (text[pos] == '{') {
      return {{}, base::Error::New("multi-dimensional arrays are not supported")};
    }
    std::string item;
    bool quoted = text[pos] == '"';
    if (quoted) ++pos;
    for (;;) {
      if (pos >= text.size()) return {{}, badText("array", text)};
      char c = text[pos];
      // Tested before the quote, so that an escaped quote joins the element instead of ending it.
      if (c == '\\') {
        if (pos + 1 >= text.size()) return {{}, badText("array", text)};
        item.push_back(text[pos + 1]);
        pos += 2;
        continue;
      }
      if (quoted && c == '"') {
        ++pos;
        break;
      }
      // The delimiter stays unread; the end of the outer loop decides on it.
      if (!quoted && (c == ',' || c == '}')) break;
      item.push_back(c);
      ++pos;
    }
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (!quoted) {
      while (!item.empty() && item.back() == ' ') item.pop_back();
    }
    // Only the bare word is NULL: {NULL,"NULL"} yields nullopt and then a four-letter string.
    if (!quoted && (item == "NULL" || item == "null")) {
      items.push_back(std::nullopt);
    } else {
      items.push_back(std::move(item));
    }
    // A comma starts another element; a closing brace must be the last character of the text.
    if (expect(text, pos, ',')) continue;
    if (expect(text, pos, '}') && pos == text.size()) break;
    return {{}, badText("array", text)};
  }
  return {std::move(items), {}};
}

int Scanner::NumColumns() const { return PQnfields(res_); }

// Asked separately because PQgetvalue returns an empty string for NULL as well as for an empty
// text.
bool Scanner::IsNull(int col) const { return PQgetisnull(res_, row_, col) != 0; }

// The view points into the result's own memory and ends with it.
std::string_view Scanner::Text(int col) const {
  return std::string_view(PQgetvalue(res_, row_, col),
                          static_cast<size_t>(PQgetlength(res_, row_, col)));
}

std::string Scanner::ColumnName(int col) const {
  const char* name = PQfname(res_, col);
  // PQfname returns null for a column number out of range.
  return name ? name : "";
}

base::Error Scanner::countMismatch(size_t given) const {
  return base::Error::New(
      fmt::format("sql: expected {} destination arguments in Scan, not {}", NumColumns(), given));
}

// The index counts from 0, as in: column index 0, name "id": converting NULL is unsupported.
base::Error Scanner::columnError(int col, const std::string& why) const {
  return base::Error::New(
      fmt::format("sql: Scan error on column index {}, name {:?}: {}", col, ColumnName(col), why));
}

}  // namespace peldor::dbs
