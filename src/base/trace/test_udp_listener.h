// Test support: a UDP socket on 127.0.0.1 with a port of the kernel's choosing, standing in for
// the tracing agent; tests read the datagrams it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace peldor::base::trace {

class UDPListener {
 public:
  UDPListener() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    int size = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~UDPListener() { ::close(fd_); }
  UDPListener(const UDPListener&) = delete;
  UDPListener& operator=(const UDPListener&) = delete;

  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  // Every datagram that arrives before `quiet_ms` pass without one.
  std::vector<std::string> Receive(int quiet_ms = 500) {
    std::vector<std::string> out;
    std::string buf(1 << 17, '\0');
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) break;
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
      if (n < 0) break;
      out.emplace_back(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace peldor::base::trace
