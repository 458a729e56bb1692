// A server that accepts TCP and never answers: a listening socket on the loopback that nobody
// accepts on (the kernel completes the handshakes). Stands in for a peer that hangs, such as a
// PostgreSQL that stopped answering.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/loopback_listen.h"

namespace peldor::testing {

class SilentListener {
 public:
  SilentListener() {
    const LoopbackListen listening = ListenOnLoopback(16);
    fd_ = listening.fd;
    port_ = listening.port;
    if (fd_ < 0) ADD_FAILURE() << "no silent listener";
  }
  ~SilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace peldor::testing
