/*
 * Tests CheckHostReachability against real sockets on the loopback interface. Listener opens a
 * port; one test connects to it by address, URL and name, the other closes it first and expects a
 * refusal.
 */
#include "pnet/reachability.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace peldor::pnet {
namespace {

using namespace std::chrono_literals;

// A listening TCP socket on 127.0.0.1 with a port of the kernel's choosing.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding with port 0 lets the kernel pick one, and getsockname writes it back into addr. If a
    // step fails, port_ stays 0 and the tests stop at ASSERT_GT.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~Listener() { Close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // With -1 here, the destructor does not close the descriptor again after an explicit Close.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ReachabilityTest, LoopbackListenerIsReachable) {
  Listener l;
  ASSERT_GT(l.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(l.port());
  // Nothing calls accept: the kernel completes the handshakes itself and queues the connections.
  EXPECT_FALSE(CheckHostReachability("127.0.0.1", l.port(), 5s));
  EXPECT_FALSE(CheckHostReachability(url, 0, 5s));
  EXPECT_FALSE(CheckHostReachability("localhost", l.port(), 5s));
}

TEST(ReachabilityTest, ClosedLoopbackPortIsNot) {
  Listener l;
  int port = l.port();
  ASSERT_GT(port, 0);
  l.Close();
  base::Error err = CheckHostReachability("127.0.0.1", port, 5s);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");
}

}  // namespace
}  // namespace peldor::pnet
