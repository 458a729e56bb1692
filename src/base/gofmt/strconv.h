// Go's strconv number and boolean text: the formatting behind `%v`, `%g`, `%e`, `%f` and the
// parsers whose accepted forms and error texts the service's messages repeat.
//
// Parse errors read as Go's: `strconv.ParseInt: parsing "x": invalid syntax` or
// `... value out of range`; each wraps ErrSyntax() or ErrRange() so callers can test the cause
// with Error::Is. A range error comes with the clamped value, as in Go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::gofmt {

// The causes wrapped by every parse error (compare with Error::Is).
const Error& ErrSyntax();
const Error& ErrRange();

// strconv.FormatFloat for the formats 'e', 'E', 'f', 'g' and 'G' (any other is read as 'g'). `prec`
// -1 gives the fewest digits that read back to the same value at `bit_size` (32 or 64; a 32-bit
// value is first rounded to float). 'g' uses the exponent form when the exponent is below -4 or at
// least the precision (6 for the shortest form): 1e+06, 1.234567e+06, 100000, 0.0001, 1e-05.
// Exponents have at least two digits. NaN is "NaN", infinities "+Inf" and "-Inf".
std::string FormatFloat(double f, char format, int prec, int bit_size);

// strconv.FormatInt / FormatUint in base 2..36 with lower-case letters.
std::string FormatInt(int64_t v, int base = 10);
std::string FormatUint(uint64_t v, int base = 10);
// "true" or "false".
std::string FormatBool(bool b);

// strconv.ParseBool: 1 t T TRUE true True, 0 f F FALSE false False.
Result<bool> ParseBool(std::string_view s);

// strconv.ParseInt / ParseUint. `base` 2..36, or 0 for the base implied by the prefix
// (0b, 0o, 0x, or a leading 0 for octal) with underscores allowed between digits.
// `bit_size` 0 means 64. Out of range gives the nearest value of that size and ErrRange.
Result<int64_t> ParseInt(std::string_view s, int base, int bit_size);
Result<uint64_t> ParseUint(std::string_view s, int base, int bit_size);

// strconv.ParseFloat at `bit_size` 32 or 64: decimal and hexadecimal (0x1.8p3) forms as Go
// literals, with underscores between digits; "inf", "infinity" with an optional sign and
// "nan", in any case. Beyond the largest finite value gives ±Inf and ErrRange; values too
// small to represent become 0 (or a denormal) without an error.
Result<double> ParseFloat(std::string_view s, int bit_size);

}  // namespace peldor::base::gofmt
