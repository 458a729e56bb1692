#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace peldor::testing {

LoopbackServer::LoopbackServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return;
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  Stop();
  if (listenFd_ >= 0) close(listenFd_);
}

void LoopbackServer::Stop() {
  std::vector<std::thread> conns;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    conns.swap(conns_);
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : conns) t.join();
  std::lock_guard lock(mu_);
  for (int fd : fds_) close(fd);
  fds_.clear();
}

void LoopbackServer::CutAll() {
  std::lock_guard lock(mu_);
  for (int fd : fds_) shutdown(fd, SHUT_RDWR);
}

bool LoopbackServer::Track(int fd) {
  std::lock_guard lock(mu_);
  if (stopped_) return false;
  fds_.push_back(fd);
  return true;
}

void LoopbackServer::acceptLoop() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    if (stopped_) {
      close(fd);
      return;
    }
    // Closed at Stop, never before: a number reused meanwhile would be shut down by mistake.
    fds_.push_back(fd);
    conns_.emplace_back([this, fd] {
      serve_(fd);
      shutdown(fd, SHUT_RDWR);
    });
  }
}

}  // namespace peldor::testing
