// Whether a host accepts TCP connections, for the endpoint check of the JSON-RPC service.
#pragma once

#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::pnet {

// Opens a TCP connection to getHostAndPort(address, port) (port 0 or less means none given)
// within `timeout` (0 or less: no limit of ours) and closes it at once. No error when it
// connected; else the failure ("dial tcp 127.0.0.1:1: connect: connection refused", a failed
// name lookup, "i/o timeout").
base::Error CheckHostReachability(std::string_view address, int port, base::Duration timeout);

}  // namespace peldor::pnet
