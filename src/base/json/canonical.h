// The canonical JSON form that request signatures are computed over: no white space, object
// members sorted by name (byte order), strings with only the short escapes and \u00XX (upper
// case) for other control characters, numbers as plain digits when integral (zero as 0) and
// otherwise in the exponent form 5.0E-1 / 1.25E1. Numbers are read as float64 first, as the
// signer's side reads them, so 10 and 1.0E1 have the same form.
// Pure function; safe from any thread.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::base::json {

// Fails only for a number outside the float64 range.
Result<std::string> Canonical(const Value& v);

}  // namespace peldor::base::json
