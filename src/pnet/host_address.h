// Whether a text can stand as the host of a URL by itself, with nothing a URL or a dialler would
// read beside it.
#pragma once

#include <string_view>

#include "base/errors/error.h"

namespace peldor::pnet {

// No error when `address` is an IPv4 address, an IPv6 address (without brackets) or any other
// name, which is a resolver's to accept or refuse. Refused, as they would change the URL the
// text goes into or the address dialled: a colon outside an IPv6 address (a port), a path, a
// query or a fragment ("/", "?", "#"), a percent sign (an escape or a zone), brackets, user
// information ("@"), blanks and control characters, and a number that is no IPv4 address (dotted
// decimal or hexadecimal labels, such as "999.999.999.999" or "0x7f.1", which a dialler may read
// as another address). The error is "the address is empty" or "\"<address>\" is neither an IP
// address nor a host name".
base::Error CheckHostAddress(std::string_view address);

}  // namespace peldor::pnet
