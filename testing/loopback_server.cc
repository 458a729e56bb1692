/*
 * Accepts connections on one thread and serves each on another, with mu_ guarding the stop flag
 * and the lists of sockets and threads. Stopping shuts the sockets down to wake blocked threads,
 * joins those threads, and only then closes the connections' descriptors.
 */
#include "testing/loopback_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "testing/loopback_listen.h"

namespace peldor::testing {

LoopbackServer::LoopbackServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
  const LoopbackListen listening = ListenOnLoopback(64);
  listenFd_ = listening.fd;
  if (listenFd_ < 0) return;
  port_ = listening.port;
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
    // Taken out so that the joins run without mu_, which the acceptor and a serve function calling
    // Track may still need.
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
    // A connection accepted while Stop ran missed its shutdown pass, so it is closed here and gets
    // no thread.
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
