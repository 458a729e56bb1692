// Writing a whole buffer to a stand-in's socket.
#pragma once

#include <sys/socket.h>

#include <string_view>

namespace peldor::testing {

// Sends all of `data`; false once the peer has gone. A peer that has gone ends the exchange
// instead of raising SIGPIPE in the test.
inline bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t w = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (w <= 0) return false;
    data.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

}  // namespace peldor::testing
