// Checks of settings that the option parser cannot make alone: the entries of the fixed inventory,
// from the command line and from the configuration file, and the port of a fixed inventory's
// hosts. Each error says what is wrong with the value; callers add which option, key or variable
// it came from.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/errors/error.h"
#include "main/config.h"

namespace peldor {

inline constexpr int64_t kMaxPort = 65535;

// A peer's port: 1 to 65535.
base::Error CheckPeerPort(int64_t port);

// A peer's host address: an IP address or a host name, optionally followed by ":port" (1 to
// 65535; "[v6]:port" for an IPv6 address with a port).
base::Error CheckHostAddress(std::string_view address);

// An entry of the fixed inventory: a host id and the host's address.
base::Error CheckFixedInventoryEntry(std::string_view id, std::string_view address);

// The fixed-inventory entries of a record read from the configuration file. The error starts with
// the key.
base::Error CheckFileSettings(const peldorConfig& config);

}  // namespace peldor
