/*
 * Receives newline-separated text over loopback TCP and counts or stores the lines for tests to
 * wait on. acceptLoop registers each connection in open_ and starts a readLoop for it, which
 * removes and closes the descriptor when the connection ends. Other threads only shut descriptors
 * down, and do so under mu_, so a number found in open_ has not been closed and reused.
 */
#include "testing/morrant_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace peldor::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

}  // namespace

MorrantProxy::MorrantProxy(bool keepLines) : keep_(keepLines) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port in addr is still 0, so the system picks a free one, and getsockname writes it back
  // into addr.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("morrant proxy stand-in: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

MorrantProxy::~MorrantProxy() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listenFd_, SHUT_RDWR);
  // The acceptor is joined first because it adds to readers_; after that the vector no longer
  // changes and can be walked without the lock.
  acceptor_.join();
  for (std::thread& t : readers_) t.join();
  ::close(listenFd_);
}

void MorrantProxy::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a client that gave up early is no reason to stop; other errors end
      // the loop, as does the destructor's shutdown of the listening socket.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(mu_);
    // This connection came in after the destructor had gone through open_, so nobody would shut it
    // down and its reader could block the join.
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++accepted_;
    open_.push_back(fd);
    readers_.emplace_back([this, fd] { readLoop(fd); });
    changed_.notify_all();
  }
}

void MorrantProxy::readLoop(int fd) {
  std::string pending;
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    std::size_t found = 0;
    std::vector<std::string> complete;
    // For pending "ab\ncd\ne" this finds "ab" and "cd" and leaves start at 6, so the erase below
    // keeps "e" for the next recv. An unfinished line is dropped when the connection ends.
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      ++found;
      if (keep_) complete.emplace_back(pending, start, nl - start);
    }
    pending.erase(0, start);
    if (found == 0) continue;
    std::lock_guard lock(mu_);
    count_ += found;
    for (std::string& line : complete) lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::lock_guard lock(mu_);
  auto it = std::find(open_.begin(), open_.end(), fd);
  if (it != open_.end()) open_.erase(it);
  ::close(fd);
  changed_.notify_all();
}

std::vector<std::string> MorrantProxy::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::size_t MorrantProxy::LineCount() const {
  std::lock_guard lock(mu_);
  return count_;
}

bool MorrantProxy::WaitForLines(std::size_t n) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, kPatience, [&] { return count_ >= n; });
}

int MorrantProxy::Connections() const {
  std::lock_guard lock(mu_);
  return accepted_;
}

bool MorrantProxy::WaitForConnections(int n) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, kPatience, [&] { return accepted_ >= n; });
}

void MorrantProxy::CloseConnections() {
  std::unique_lock lock(mu_);
  // Shutdown makes each blocked recv return; the readers then remove and close their descriptors,
  // which is what the wait below looks for, for at most 30 s.
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  changed_.wait_for(lock, kPatience, [&] { return open_.empty(); });
}

}  // namespace peldor::testing
