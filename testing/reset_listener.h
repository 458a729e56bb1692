// A loopback server that accepts every TCP connection and resets it at once (SO_LINGER 0, so
// the close sends RST): stands in for a peer whose service is broken below HTTP.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace peldor::testing {

class ResetListener {
 public:
  ResetListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(fd_, 16) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no reset listener";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([fd = fd_] {
      for (;;) {
        int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;  // the listener was shut down
        linger abort{1, 0};
        setsockopt(conn, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(conn);
      }
    });
  }
  ~ResetListener() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);  // wakes the accepting thread
    thread_.join();
    close(fd_);
  }
  ResetListener(const ResetListener&) = delete;
  ResetListener& operator=(const ResetListener&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

}  // namespace peldor::testing
