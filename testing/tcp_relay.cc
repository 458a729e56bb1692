#include "testing/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace peldor::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Copies what one side sent to the other; false when either side is done.
bool copyOnce(int from, int to) {
  std::array<char, 16384> buf;
  const ssize_t n = read(from, buf.data(), buf.size());
  if (n <= 0) return false;
  for (ssize_t off = 0; off < n;) {
    const ssize_t w = write(to, buf.data() + off, static_cast<size_t>(n - off));
    if (w <= 0) return false;
    off += w;
  }
  return true;
}

}  // namespace

TcpRelay::TcpRelay(int targetPort) : target_(targetPort) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return;
  }
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpRelay::~TcpRelay() {
  Stop();
  if (listenFd_ >= 0) close(listenFd_);
}

void TcpRelay::Stop() {
  std::vector<std::thread> relays;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    relays.swap(relays_);
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : relays) t.join();
  std::lock_guard lock(mu_);
  for (int fd : fds_) close(fd);
  fds_.clear();
}

void TcpRelay::Pause() {
  std::lock_guard lock(mu_);
  paused_ = true;
  for (int fd : fds_) shutdown(fd, SHUT_RDWR);
}

void TcpRelay::Resume() {
  std::lock_guard lock(mu_);
  paused_ = false;
}

void TcpRelay::acceptLoop() {
  for (;;) {
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::lock_guard lock(mu_);
    if (stopped_) {
      close(client);
      return;
    }
    if (paused_) {
      close(client);
      continue;
    }
    fds_.push_back(client);
    relays_.emplace_back([this, client] { relay(client); });
  }
}

void TcpRelay::relay(int client) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  {
    std::lock_guard lock(mu_);
    if (server >= 0) fds_.push_back(server);
    if (stopped_) return;
  }
  sockaddr_in a = loopback(target_);
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    shutdown(client, SHUT_RDWR);
    return;
  }
  std::array<pollfd, 2> fds{pollfd{client, POLLIN, 0}, pollfd{server, POLLIN, 0}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    if (fds[0].revents != 0 && !copyOnce(client, server)) break;
    if (fds[1].revents != 0 && !copyOnce(server, client)) break;
  }
  shutdown(client, SHUT_RDWR);
  shutdown(server, SHUT_RDWR);
}

}  // namespace peldor::testing
