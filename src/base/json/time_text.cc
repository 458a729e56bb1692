/*
 * Converts between Time and its RFC 3339 text. Writing splits the instant into a day and a time of
 * day and prints them in UTC. Reading takes the date and time from fixed positions, then walks
 * over an optional fraction and the zone, and checks the ranges last, before the result is turned
 * into nanoseconds.
 */
#include "base/json/time_text.h"

#include <fmt/format.h>

#include <chrono>

namespace peldor::base::json {
namespace {

Error BadTime(std::string_view text) {
  return Error::New(
      fmt::format("parsing time \"{}\" as \"2006-01-02T15:04:05Z07:00\": cannot parse", text));
}

// Reads exactly `n` digits at `at`, with no sign or space allowed. On failure `out` may hold a
// partial number, so callers must not use it.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

Error AppendTimeText(std::string& out, Time t) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day from going negative for instants before
  // 1970.
  sys_days day = floor<days>(t);
  year_month_day ymd(day);
  int y = static_cast<int>(ymd.year());
  // Checked before anything is appended, so a failure leaves `out` as it was.
  if (y < 0 || y > 9999) return Error::New("Time.MarshalJSON: year outside of range [0,9999]");
  auto since = t - day;
  hh_mm_ss<nanoseconds> hms(duration_cast<nanoseconds>(since));
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y,
                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                 hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  long long ns = hms.subseconds().count();
  if (ns != 0) {
    // Padded to nine digits so that leading zeros count: 120 ms is 120000000 and is trimmed to 12.
    // The trimming loop ends because `ns` is not zero here.
    std::string frac = fmt::format("{:09}", ns);
    while (frac.back() == '0') frac.pop_back();
    out.push_back('.');
    out.append(frac);
  }
  out.push_back('Z');
  return {};
}

Result<Time> ParseTimeText(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, sec;
  // The length check must come before the first index into `s`. The shortest accepted text has 20
  // bytes: 19 of date and time, and "Z".
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return {{}, BadTime(s)};
  }
  size_t i = 19;
  long long ns = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    size_t start = i;
    // The weight of the first fraction digit in nanoseconds, so ".5" adds 500000000. After nine
    // digits it is 0, and further digits are read but dropped.
    long long scale = 100000000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ns += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return {{}, BadTime(s)};
  }
  int offset_min = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!Digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !Digits(s, i + 4, 2, om)) {
      return {{}, BadTime(s)};
    }
    offset_min = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
    i += 6;
  } else {
    return {{}, BadTime(s)};
  }
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (i != s.size() || !ymd.ok() || h > 23 || mi > 59 || sec > 59) return {{}, BadTime(s)};
  // Our times count nanoseconds in 64 bits: years 1678 to 2261 fit, and the check is made in
  // seconds before the conversion can overflow.
  sys_seconds whole = sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) - minutes(offset_min);
  // The spare second leaves room for the fraction added at the end, which is always below one
  // second.
  constexpr auto kLimit = duration_cast<seconds>(Time::duration::max()) - seconds(1);
  if (whole.time_since_epoch() > kLimit || whole.time_since_epoch() < -kLimit) {
    return {{},
            Error::New(fmt::format(
                "parsing time \"{}\": outside the range of times this service represents", s))};
  }
  return {Time(whole) + nanoseconds(ns), {}};
}

}  // namespace peldor::base::json
