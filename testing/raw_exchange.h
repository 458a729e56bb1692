// For tests that must control every byte of a request (its exact size, pipelining, a unix
// socket): one request over a connection of its own to a loopback TCP port or a unix socket, and
// what came back until the server closed. Blocking; the server must close (ask with
// "Connection: close").
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace peldor::testing {

// What came back on `fd` (closed here) after connecting it to `addr` and sending `request`,
// then with `shut_sending` shutting the sending side; "" when the connection or the send failed.
inline std::string RawExchange(int fd, const sockaddr* addr, socklen_t len,
                               const std::string& request, bool shut_sending) {
  std::string answer;
  if (::connect(fd, addr, len) == 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                           static_cast<ssize_t>(request.size())) {
    if (shut_sending) ::shutdown(fd, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

inline std::string RawOverTcp(int port, const std::string& request, bool shut_sending = false) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return RawExchange(::socket(AF_INET, SOCK_STREAM, 0), reinterpret_cast<sockaddr*>(&addr),
                     sizeof addr, request, shut_sending);
}

inline std::string RawOverUnixSocket(const std::string& path, const std::string& request,
                                     bool shut_sending = false) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  return RawExchange(::socket(AF_UNIX, SOCK_STREAM, 0), reinterpret_cast<sockaddr*>(&addr),
                     sizeof addr, request, shut_sending);
}

}  // namespace peldor::testing
