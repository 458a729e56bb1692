#include "base/gofmt/rfc3339_any_year.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

namespace peldor::base::gofmt {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 400 Gregorian years: 146097 days, a whole number of weeks.
constexpr int64_t kSecondsPer400Years = 146097 * kSecondsPerDay;
// 2400-01-01T00:00:00Z: from here on a zone follows its yearly rules alone.
constexpr int64_t kYear2400 = 13569465600;

template <class T>
T FloorDiv(T a, T b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

struct Date {
  int64_t year;
  int month;
  int day;
};

// The proleptic Gregorian date `days` days after 1970-01-01, in 64-bit arithmetic.
Date CivilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv<int64_t>(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int LocalOffset(int64_t unix_seconds) {
  int64_t probe = unix_seconds;
  if (probe >= kYear2400) probe = kYear2400 + (probe - kYear2400) % kSecondsPer400Years;
  const auto t = static_cast<std::time_t>(probe);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace

std::string FormatRFC3339AnyYear(int64_t unix_seconds, int offset_seconds) {
  // Days and seconds are split before the offset is added, so no sum or product leaves the
  // 64-bit range at either end.
  int64_t days = unix_seconds / kSecondsPerDay;
  int64_t sod = unix_seconds % kSecondsPerDay + offset_seconds;
  const int64_t carry = FloorDiv<int64_t>(sod, kSecondsPerDay);
  days += carry;
  sod -= carry * kSecondsPerDay;
  const Date date = CivilFromDays(days);
  // Go writes at least four digits, and a minus sign before a negative year.
  std::string out =
      date.year < 0 ? fmt::format("-{:04}", -date.year) : fmt::format("{:04}", date.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day, sod / 3600,
                     sod / 60 % 60, sod % 60);
  if (offset_seconds == 0) return out + "Z";
  const int minutes = std::abs(offset_seconds) / 60;
  return out +
         fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string LocalRFC3339AnyYear(int64_t unix_seconds) {
  return FormatRFC3339AnyYear(unix_seconds, LocalOffset(unix_seconds));
}

}  // namespace peldor::base::gofmt
