// Go's time.Duration text: "1h30m0s", "1.5s", "300ms", "0s", and its parser, which accepts
// a sequence of decimal numbers with units ("1m30s", "-1.5h", "300ms", "1µs").
#pragma once

#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::base::gofmt {

// Go's Duration.String(): hours, minutes and seconds with a trimmed fraction
// ("1h30m0s", "1m30s", "1.5s"); below one second the largest fitting unit of ms, µs or ns
// ("300ms", "1.5µs"); zero is "0s".
std::string FormatDuration(Duration d);

// Go's time.ParseDuration. Units: ns, us, µs (U+00B5 or U+03BC), ms, s, m, h. Errors, with the
// input quoted: `time: invalid duration "x"`, `time: missing unit in duration "1"`,
// `time: unknown unit "x" in duration "1x"`; values beyond the range of Duration are invalid.
Result<Duration> ParseDuration(std::string_view s);

// The quoting of the time package's messages: `"` and `\` backslashed, every byte of a
// control or non-ASCII character as \xNN.
std::string TimeQuote(std::string_view s);

}  // namespace peldor::base::gofmt
