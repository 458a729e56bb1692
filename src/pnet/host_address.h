// Whether a text names one host by itself, with nothing a URL or a dialler would read beside it.
#pragma once

#include <string_view>

#include "base/errors/error.h"

namespace peldor::pnet {

// No error when `address` is an IPv4 address, an IPv6 address (without brackets) or a DNS host
// name: dot-separated labels of letters, digits and inner hyphens, not all of them digits alone
// (such a text can only be an IPv4 address). Anything else (a port, a path, user information,
// brackets, a name that would still need a look-up to fail) is refused, with the error "the
// address is empty" or "\"<address>\" is neither an IP address nor a host name".
base::Error CheckHostAddress(std::string_view address);

}  // namespace peldor::pnet
