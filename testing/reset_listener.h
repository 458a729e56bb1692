// A loopback server that accepts every TCP connection and resets it at once (SO_LINGER 0, so
// the close sends RST): stands in for a peer whose service is broken below HTTP.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "testing/loopback_listen.h"

namespace peldor::testing {

class ResetListener {
 public:
  ResetListener() {
    const LoopbackListen listening = ListenOnLoopback(16);
    fd_ = listening.fd;
    port_ = listening.port;
    if (fd_ < 0) {
      ADD_FAILURE() << "no reset listener";
      return;
    }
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
