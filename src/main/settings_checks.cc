#include "main/settings_checks.h"

#include <fmt/format.h>

namespace peldor {

base::Error CheckPeerPort(int64_t port) {
  if (port >= 1 && port <= kMaxPort) return {};
  return base::Error::New(fmt::format("{} is not a port of a server (1 to {})", port, kMaxPort));
}

}  // namespace peldor
