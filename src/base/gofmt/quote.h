// Go's quoting of text (`%q`, strconv.Quote) and of code points (`%U`), which many of the
// service's exact messages embed. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8/utf8.h"

namespace peldor::base::gofmt {

// `%q` of a string: double-quoted, `"` and `\` backslashed, printable runes as they are,
// \a \b \f \n \r \t \v, other control bytes as \xNN, bytes that are not valid UTF-8 as \xNN,
// other non-printable runes as \uNNNN or \UNNNNNNNN (lower-case hex).
std::string Quote(std::string_view s);

// `%q` of a rune: the same rules inside single quotes ('\'' is backslashed, '"' is not).
// Values that are not valid runes print as '\ufffd'.
std::string QuoteRune(char32_t r);

// `%U` of a rune: "U+" and at least four upper-case hex digits ("U+0000", "U+1F600").
std::string FormatU(char32_t r);

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);

// Go's utf8.DecodeRuneInString and utf8.AppendRune, as the quoting uses them.
using utf8::AppendRune;
using utf8::DecodedRune;
using utf8::DecodeRune;

}  // namespace peldor::base::gofmt
