// Percent-escapes in URLs, decoded as Go's net/url does. Pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::http {

// Decodes the "%XX" escapes of `text`; with `plusIsBlank` (query components and forms) a "+" is a
// blank, otherwise it stays (path segments). A malformed escape fails with
// `invalid URL escape "%zz"`.
Result<std::string> Unescape(std::string_view text, bool plusIsBlank);

}  // namespace peldor::base::http
