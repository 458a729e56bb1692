// Checks of settings that the option parser cannot make alone: the port of a fixed inventory's
// hosts. Each error says what is wrong with the value; callers add where it came from.
#pragma once

#include <cstdint>

#include "base/errors/error.h"

namespace peldor {

inline constexpr int64_t kMaxPort = 65535;

// A peer's port: 1 to 65535.
base::Error CheckPeerPort(int64_t port);

}  // namespace peldor
