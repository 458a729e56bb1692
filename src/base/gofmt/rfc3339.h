// Go's RFC 3339 text of times: parsing as time.Parse does with the RFC3339 layout, formatting
// as Time.MarshalText (RFC3339Nano), and Time.String().
//
// A parsed time keeps the offset it was written with (Go keeps it in the time's location), so
// it is a ZonedTime: the instant plus the offset east of UTC, and the zone's name as
// Time.String() prints it ("UTC" for "Z"; empty for a numeric offset, which String() then
// prints as "+0200"). The instant is held as Unix seconds and nanoseconds, not as a Time,
// because RFC 3339 reaches years 0 to 9999 while a Time (int64 nanoseconds) spans only the
// years 1678 to 2262; ToTime tells when a parsed time does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::base::gofmt {

struct ZonedTime {
  int64_t unix_seconds = 0;       // the instant: seconds since 1970-01-01T00:00:00Z ...
  int32_t nanos = 0;              // ... plus 0..999999999 nanoseconds
  int offset_seconds = 0;         // the zone's offset east of UTC
  std::string zone_name = "UTC";  // the zone's abbreviation; empty when only the offset is known

  // Time.MarshalText and Time.UnmarshalText: FormatRFC3339Nano and ParseRFC3339 below. Codecs
  // that honour text forms read and write the time through them.
  Result<std::string> MarshalText() const;
  Error UnmarshalText(std::string_view text);

  friend bool operator==(const ZonedTime&, const ZonedTime&) = default;
};

// `t` in UTC, or at a fixed offset with an optional zone name.
ZonedTime InUTC(Time t);
ZonedTime InZone(Time t, int offset_seconds, std::string zone_name = "");
// The instant as a Time; an error when it lies outside the years a Time can hold.
Result<Time> ToTime(const ZonedTime& t);

// The Go layout string RFC3339, as error messages quote it.
inline constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";

// time.Parse(time.RFC3339, s): four-digit year, two-digit month, day, minute and second, a
// one- or two-digit hour, an optional fraction after "." or "," (digits past the ninth are
// dropped), then "Z" or an offset "+hh:mm". Only upper-case "T" and "Z". Dates that do not
// exist (Feb 30, Feb 29 outside leap years) are refused. Errors read as Go's, e.g.
// `parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006"` or
// `parsing time "2024-02-30T00:00:00Z": day out of range`.
Result<ZonedTime> ParseRFC3339(std::string_view s);

// Time.MarshalText: "2006-01-02T15:04:05.999999999Z07:00" in the time's own offset, "Z" for a
// zero offset, trailing zeros of the fraction trimmed (no fraction when zero). Years outside
// 0..9999 fail with "Time.MarshalText: year outside of range [0,9999]".
Result<std::string> FormatRFC3339Nano(const ZonedTime& t);

// Time.String(): "2006-01-02 15:04:05.999999999 -0700 MST", e.g.
// "2026-12-13 18:37:29.1234 +0000 UTC"; a zone without a name prints its offset again
// ("+0200 +0200").
std::string TimeString(const ZonedTime& t);

}  // namespace peldor::base::gofmt
