// Reading a time given as text by a caller: Unix seconds, or an RFC 3339 date and time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/errors/error.h"

namespace peldor::util {

// The error of text that is not a time at or after the Unix epoch: "Error: Bad input".
const base::Error& ErrBadInput();

// Unix seconds of `s`: absent or empty gives `defaultValue` and no error; a decimal 64-bit
// integer of 0 or more gives that number; an RFC 3339 date and time with a zone ("Z" or an
// offset, fractions allowed) at or after 1970-01-01T00:00:00Z gives its Unix time in whole
// seconds. Anything else (a negative number, an earlier time, other text) gives
// `defaultValue` and ErrBadInput().
base::Result<int64_t> TimeStr2Int64(const std::string* s, int64_t defaultValue);
base::Result<int64_t> TimeStr2Int64(const std::optional<std::string>& s, int64_t defaultValue);

}  // namespace peldor::util
