// time.Time in JSON: RFC 3339 with nanoseconds, as Go's Time.MarshalJSON writes it (our times
// are UTC, so the zone is "Z") and UnmarshalJSON reads it (any offset; the instant is kept).
#pragma once

#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::base::json {

// Fails for years outside 0-9999, as Go does (our times span only 1678-2261 anyway).
Error AppendTimeText(std::string& out, Time t);
// Fails for text that is not RFC 3339 and for instants outside what Time represents.
Result<Time> ParseTimeText(std::string_view text);

}  // namespace peldor::base::json
