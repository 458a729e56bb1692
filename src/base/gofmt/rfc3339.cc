/*
 * Converts between RFC 3339 text, zoned times and nanosecond timestamps. Parser reads the text
 * from left to right, builds the local date and time, and subtracts the offset to get the instant.
 * Formatting goes the other way: ToCivil adds the offset and splits the result into calendar
 * fields, which FormatRFC3339Nano and TimeString then lay out. Failures travel as the error half
 * of a Result, and range limits are checked where a value leaves for a narrower form.
 */
#include "base/gofmt/rfc3339.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/gofmt/duration.h"

namespace peldor::base::gofmt {
namespace {

using std::chrono::seconds;

// A broken-down civil time in some offset.
struct Civil {
  int64_t year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int64_t nanos;
};

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one.
// FloorDiv(-1, 86400) is -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Flooring keeps the second of the day in 0..86399 before 1970 too: -1 at offset 0 is day -1,
// second 86399, or 1969-12-31 23:59:59. The day must fall within the years std::chrono::year can
// hold, -32767 to 32767.
Civil ToCivil(const ZonedTime& zt) {
  const int64_t secs = zt.unix_seconds + zt.offset_seconds;
  const int64_t nanos = zt.nanos;
  const int64_t day_count = FloorDiv(secs, 86400);
  const int64_t sod = secs - day_count * 86400;
  const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(day_count))};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())),
               static_cast<int>(sod / 3600),
               static_cast<int>(sod / 60 % 60),
               static_cast<int>(sod % 60),
               nanos};
}

// Go writes years with at least four digits and a minus sign before negative ones.
std::string Year(int64_t y) { return y < 0 ? fmt::format("-{:04}", -y) : fmt::format("{:04}", y); }

std::string Fraction(int64_t nanos) {
  // Zero has to leave early, because the loop below relies on a nonzero digit to stop it before
  // the point. 500000000 becomes .500000000 and then .5.
  if (nanos == 0) return "";
  std::string f = fmt::format(".{:09}", nanos);
  while (f.back() == '0') f.pop_back();
  return f;
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month indexes the table, so it must already be known to be 1..12; Run checks that long
// before it calls this.
int DaysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

bool IsDigitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Go's getnum: one or two digits, exactly two when `fixed`.
bool GetNum(std::string_view& s, bool fixed, int& out) {
  // On failure neither the view nor the output is changed. When not fixed, "1:34" yields 1 and
  // leaves ":34".
  if (!IsDigitAt(s, 0)) return false;
  if (!IsDigitAt(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// A single pass over the text: rest_ is the unread tail and shrinks as elements are accepted,
// while value_ keeps the whole input for error messages. Both are views, so the caller's text must
// outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view value) : value_(value), rest_(value) {}

  Result<ZonedTime> Run() {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t nanos = 0;
    // Each step: the literal before the element, then the element itself.
    if (rest_.size() < 4 || !IsDigitAt(rest_, 0) || !IsDigitAt(rest_, 1) || !IsDigitAt(rest_, 2) ||
        !IsDigitAt(rest_, 3)) {
      return CannotParse(rest_, "2006");
    }
    // The copy gives atoi the terminating NUL that a string_view lacks; the four digits were
    // checked above.
    year = std::atoi(std::string(rest_.substr(0, 4)).c_str());
    rest_.remove_prefix(4);
    if (!Skip("-")) return CannotParse(rest_, "-");
    // hold marks where the element begins, so the error quotes from there: 2024-5-01T12:34:56Z
    // reports "5-01T12:34:56Z".
    std::string_view hold = rest_;
    if (!GetNum(rest_, true, month)) return CannotParse(hold, "01");
    if (month < 1 || month > 12) return OutOfRange("month");
    if (!Skip("-")) return CannotParse(rest_, "-");
    hold = rest_;
    if (!GetNum(rest_, true, day)) return CannotParse(hold, "02");
    // The day is checked against its month once the whole text is read, as Go does.
    if (!Skip("T")) return CannotParse(rest_, "T");
    hold = rest_;
    if (!GetNum(rest_, false, hour)) return CannotParse(hold, "15");
    if (hour >= 24) return OutOfRange("hour");
    if (!Skip(":")) return CannotParse(rest_, ":");
    hold = rest_;
    if (!GetNum(rest_, true, minute)) return CannotParse(hold, "04");
    if (minute >= 60) return OutOfRange("minute");
    if (!Skip(":")) return CannotParse(rest_, ":");
    hold = rest_;
    if (!GetNum(rest_, true, second)) return CannotParse(hold, "05");
    if (second >= 60) return OutOfRange("second");
    // A fraction of a second the layout does not mention is still read, after "." or ",".
    if (rest_.size() >= 2 && (rest_[0] == '.' || rest_[0] == ',') && IsDigitAt(rest_, 1)) {
      size_t n = 1;
      while (IsDigitAt(rest_, n)) ++n;
      // The first digit is worth 100,000,000 ns, so ".5" gives 500,000,000. Digits after the ninth
      // add nothing, but they are still counted in n and removed, or they would be taken for the
      // zone.
      int64_t scale = 100'000'000;
      for (size_t i = 1; i < n && i <= 9; ++i, scale /= 10) nanos += (rest_[i] - '0') * scale;
      rest_.remove_prefix(n);
    }
    hold = rest_;
    ZonedTime out;
    // "Z" leaves the defaults of out in place: offset 0 and the name UTC.
    if (!rest_.empty() && rest_[0] == 'Z') {
      rest_.remove_prefix(1);
    } else {
      if (rest_.size() < 6 || rest_[3] != ':' || (rest_[0] != '+' && rest_[0] != '-')) {
        return CannotParse(hold, "Z07:00");
      }
      // These are separate views, so GetNum advances them and not rest_, whose first character is
      // still needed for the sign.
      std::string_view hh = rest_.substr(1, 2);
      std::string_view mm = rest_.substr(4, 2);
      int oh = 0;
      int om = 0;
      if (!GetNum(hh, true, oh) || !GetNum(mm, true, om)) return CannotParse(hold, "Z07:00");
      // Offsets of 24 hours or 60 minutes are written by some and accepted, as Go does.
      if (oh > 24) return OutOfRange("time zone offset hour");
      if (om > 60) return OutOfRange("time zone offset minute");
      // "-07:30" gives -(7 * 3600 + 30 * 60) = -27000.
      out.offset_seconds = (oh * 3600 + om * 60) * (rest_[0] == '-' ? -1 : 1);
      // Even "+00:00" loses the name, so it compares unequal to the same instant written with "Z".
      out.zone_name.clear();
      rest_.remove_prefix(6);
    }
    if (!rest_.empty()) {
      return Fail(": extra text: " + TimeQuote(rest_));
    }
    // Coming last, this check yields to other errors: day 32 with hour 24 is reported as an hour
    // out of range.
    if (day < 1 || day > DaysIn(month, year)) return Fail(": day out of range");
    const std::chrono::year_month_day ymd{std::chrono::year(year),
                                          std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    const int64_t local = std::chrono::sys_days(ymd).time_since_epoch().count() * 86400 +
                          hour * 3600 + minute * 60 + second;
    // Local time runs ahead of UTC by the offset, so 12:34:56+02:00 is 10:34:56 UTC.
    out.unix_seconds = local - out.offset_seconds;
    out.nanos = static_cast<int32_t>(nanos);
    return {out, {}};
  }

 private:
  // On a mismatch rest_ stays put, so the caller can quote it in the error.
  bool Skip(std::string_view literal) {
    if (!rest_.starts_with(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }

  Result<ZonedTime> Fail(const std::string& message) {
    return {{}, Error::New("parsing time " + TimeQuote(value_) + message)};
  }

  Result<ZonedTime> CannotParse(std::string_view value_elem, std::string_view layout_elem) {
    return Fail(" as " + TimeQuote(kRFC3339) + ": cannot parse " + TimeQuote(value_elem) + " as " +
                TimeQuote(layout_elem));
  }

  Result<ZonedTime> OutOfRange(std::string_view what) {
    return Fail(": " + std::string(what) + " out of range");
  }

  std::string_view value_;
  std::string_view rest_;
};

// Seconds beyond whole minutes are dropped before the sign is chosen, so an offset of -30 seconds
// prints as +00:00. Taking the absolute value first keeps the hour and minute free of signs:
// -27000 is -450 minutes, or -07:30.
std::string NumericZone(int offset_seconds, bool colon) {
  int minutes = offset_seconds / 60;
  const char sign = minutes < 0 ? '-' : '+';
  minutes = std::abs(minutes);
  return fmt::format("{}{:02}{}{:02}", sign, minutes / 60, colon ? ":" : "", minutes % 60);
}

}  // namespace

ZonedTime InUTC(Time t) { return InZone(t, 0, "UTC"); }

ZonedTime InZone(Time t, int offset_seconds, std::string zone_name) {
  const int64_t ns = t.time_since_epoch().count();
  // Flooring keeps nanos in 0..999999999 before the epoch: -1,750,000,000 ns becomes -2 s plus
  // 250,000,000 ns.
  const int64_t secs = FloorDiv(ns, 1'000'000'000);
  return ZonedTime{secs, static_cast<int32_t>(ns - secs * 1'000'000'000), offset_seconds,
                   std::move(zone_name)};
}

Result<Time> ToTime(const ZonedTime& t) {
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1'000'000'000;
  // The upper limit stays one second short so that adding nanos cannot overflow. The lower one
  // needs no such margin, as nanos only move the value up.
  if (t.unix_seconds > kMaxSeconds - 1 || t.unix_seconds < -kMaxSeconds) {
    return {Time{},
            Error::New("time " + TimeString(t) + " is outside the range of nanosecond timestamps")};
  }
  return {Time(seconds(t.unix_seconds)) + Duration(t.nanos), {}};
}

Result<ZonedTime> ParseRFC3339(std::string_view s) { return Parser(s).Run(); }

Result<std::string> FormatRFC3339Nano(const ZonedTime& t) {
  const Civil c = ToCivil(t);
  // The year is judged after the offset is applied, so an instant in UTC year 10000 can pass with
  // a negative offset.
  if (c.year < 0 || c.year > 9999) {
    return {"", Error::New("Time.MarshalText: year outside of range [0,9999]")};
  }
  // The parser accepts "+24:00", but such a time is refused here.
  if (std::abs(t.offset_seconds) >= 24 * 3600) {
    return {"", Error::New("Time.MarshalText: timezone hour outside of range [0,23]")};
  }
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", c.year, c.month, c.day,
                                c.hour, c.minute, c.second, Fraction(c.nanos));
  // A zero offset prints as "Z" whatever the zone name, so text read as "+00:00" is written back
  // as "Z".
  out += t.offset_seconds == 0 ? "Z" : NumericZone(t.offset_seconds, true);
  return {out, {}};
}

Result<std::string> ZonedTime::MarshalText() const { return FormatRFC3339Nano(*this); }

Error ZonedTime::UnmarshalText(std::string_view text) {
  auto [parsed, err] = ParseRFC3339(text);
  // Returning before the assignment leaves this object as it was when the text is bad.
  if (err) return err;
  *this = std::move(parsed);
  return {};
}

// Unlike FormatRFC3339Nano this cannot report an error, and it prints years such as 10000 or -0001
// in full.
std::string TimeString(const ZonedTime& t) {
  const Civil c = ToCivil(t);
  const std::string numeric = NumericZone(t.offset_seconds, false);
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}:{:02}{} {} {}", Year(c.year), c.month, c.day,
                     c.hour, c.minute, c.second, Fraction(c.nanos), numeric,
                     t.zone_name.empty() ? numeric : t.zone_name);
}

}  // namespace peldor::base::gofmt
