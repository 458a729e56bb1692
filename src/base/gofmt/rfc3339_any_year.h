// Go's Time.Format(time.RFC3339), "2006-01-02T15:04:05Z07:00", of whole Unix seconds, for texts
// that must show any instant a 64-bit count of seconds can name: unlike MarshalText
// (rfc3339.h), the year is written in full whatever its size, as Go's Format writes it, so the
// largest count reads "292277026596-12-04T15:30:07Z". Never fails.
//
// Pure functions apart from reading the process's time zone; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace peldor::base::gofmt {

// At `offset_seconds` east of UTC: "Z" for 0, else "+hh:mm" or "-hh:mm".
std::string FormatRFC3339AnyYear(int64_t unix_seconds, int offset_seconds);

// In the process's local time zone (TZ, else the system's). Beyond the zone database's years the
// offset is the one the zone's rules give on the same date of an equal year: the calendar and
// the rules repeat every 400 years.
std::string LocalRFC3339AnyYear(int64_t unix_seconds);

}  // namespace peldor::base::gofmt
