// Whether a host name names this machine.
#pragma once

#include <string_view>

namespace peldor::pnet {

// An IP address is local when it is a loopback address (127.0.0.0/8, also written as an
// IPv4-mapped IPv6 address, or ::1); any other name only when it is exactly "localhost" or
// "localhost6".
bool IsLocalhost(std::string_view host);

}  // namespace peldor::pnet
