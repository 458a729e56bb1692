// A URL's query string read as Go's net/url ParseQuery reads it. Pure function; safe from any
// thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::http {

// Each key's decoded values, in the order they came.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Splits `query` (without "?") at "&" into pairs and a pair at its first "=" (none: the empty
// value), decoding both with "+" as a blank; empty pairs are skipped. A pair holding ";" fails
// with "invalid semicolon separator in query", a malformed escape with `invalid URL escape
// "%zz"`; such a pair is left out and the rest is still read, and the result carries the first
// failure beside the values.
Result<QueryValues> ParseQuery(std::string_view query);

}  // namespace peldor::base::http
