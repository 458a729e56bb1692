// The twelve named date-time formats of localised messages ("SHORT_DATE" ... "FULL_DATE_TIME"),
// each a layout in Go's reference-time notation, and the writer of those layouts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace peldor::dwixruntime::l10n {

// Format name to layout. Filled once, by the first formatter created, and never changed; safe to
// read from any thread afterwards.
const std::map<std::string, std::string, std::less<>>& DateTimeFormats();

// Writes the local time `local_seconds` (seconds since 1970-01-01 in the zone's own clock) and
// `nanos` by a layout of the table: "2006" year, "Jan" month, "02" day, "Mon" weekday, "15"
// hour, "04" minute, "05" second, "01" month number, "MST" the zone's abbreviation; other
// characters as they are.
std::string WriteLayout(std::string_view layout, int64_t local_seconds, std::string_view zone);

}  // namespace peldor::dwixruntime::l10n
