/*
 * Supplies named date and time layouts and writes a moment in one of them. A layout is spelled as
 * a sample moment, in which "2006" stands for the year, "01" for the month, "15" for the hour and
 * so on. The writer splits the local seconds into day and time of day, then scans the layout from
 * the left, replacing tokens and copying everything else.
 */
#include "dwixruntime/l10n/date_time_formats.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace peldor::dwixruntime::l10n {
namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string TwoDigits(int64_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(n));
  return buf;
}

// Rounds down where plain division rounds towards zero. One second before 1970 gives day -1 and
// second 86399, hence 23:59:59 on 31 December 1969.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

const std::map<std::string, std::string, std::less<>>& DateTimeFormats() {
  static const std::map<std::string, std::string, std::less<>> formats = {
      {"SHORT_DATE", "2006-01-02"},
      {"MED_DATE", "2006 Jan 02"},
      {"LONG_DATE", "2006 Jan 02"},
      {"FULL_DATE", "2006 Jan 02, Mon"},
      {"SHORT_TIME", "15:04"},
      {"MED_TIME", "15:04:05"},
      {"LONG_TIME", "15:04:05 MST"},
      {"FULL_TIME", "15:04:05 MST"},
      {"SHORT_DATE_TIME", "2006-01-02 15:04"},
      {"MED_DATE_TIME", "2006 Jan 02 15:04:05"},
      {"LONG_DATE_TIME", "2006 Jan 02 15:04:05 MST"},
      {"FULL_DATE_TIME", "2006 Jan 02, Mon 15:04:05 MST"},
  };
  return formats;
}

// The seconds must already include the zone's offset; `zone` is only text to print.
std::string WriteLayout(std::string_view layout, int64_t local_seconds, std::string_view zone) {
  const int64_t days = FloorDiv(local_seconds, 86400);
  const int64_t sod = local_seconds - days * 86400;
  const std::chrono::sys_days day{std::chrono::days(days)};
  const std::chrono::year_month_day ymd{day};
  // c_encoding counts from Sunday as 0, which is the order of kWeekdays.
  const unsigned weekday = std::chrono::weekday(day).c_encoding();
  std::string out;
  while (!layout.empty()) {
    auto take = [&](std::string_view token) {
      if (!layout.starts_with(token)) return false;
      layout.remove_prefix(token.size());
      return true;
    };
    // No token is the start of another, so the order of these tests does not affect the result.
    if (take("2006")) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(ymd.year()));
      out += buf;
    } else if (take("Jan")) {
      out += kMonths[static_cast<unsigned>(ymd.month()) - 1];
    } else if (take("Mon")) {
      out += kWeekdays[weekday];
    } else if (take("MST")) {
      out += zone;
    } else if (take("01")) {
      out += TwoDigits(static_cast<unsigned>(ymd.month()));
    } else if (take("02")) {
      out += TwoDigits(static_cast<unsigned>(ymd.day()));
    } else if (take("15")) {
      out += TwoDigits(sod / 3600);
    } else if (take("04")) {
      // Second 3725 of a day gives hour 1, minute 62 % 60 = 2 and second 5.
      out += TwoDigits(sod / 60 % 60);
    } else if (take("05")) {
      out += TwoDigits(sod % 60);
    } else {
      // Tokens inside literal words are replaced too: on a Tuesday, "Monday" comes out as
      // "Tueday".
      out += layout.front();
      layout.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace peldor::dwixruntime::l10n
