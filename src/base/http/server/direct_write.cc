/*
 * Sends a list of buffers to a socket with sendmsg, so several pieces leave in one system call
 * without being joined first. Both entry points share one send step, which builds its iovecs
 * afresh from the count of bytes already written. One loops over that step and polls while the
 * socket is full; the other tries once. No state outlives a call: progress is a single byte offset
 * into the pieces taken end to end.
 */
#include "base/http/server/direct_write.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace peldor::base::http::engine {
namespace {

// The pieces of `data` from byte `skip` on, as iovecs (at most a few: an answer is a head and a
// body, or a chunk's size, data and end).
std::size_t ToIovecs(std::span<const boost::asio::const_buffer> data, std::size_t skip,
                     std::array<iovec, 8>& out) {
  std::size_t n = 0;
  for (const auto& piece : data) {
    if (n == out.size()) break;
    // With pieces of 20 and 100 bytes and a skip of 50, the first is passed over, skip drops to
    // 30, and the second yields its last 70 bytes. Empty pieces are passed over too.
    if (skip >= piece.size()) {
      skip -= piece.size();
      continue;
    }
    out[n].iov_base = const_cast<char*>(static_cast<const char*>(piece.data()) + skip);
    out[n].iov_len = piece.size() - skip;
    skip = 0;
    ++n;
  }
  return n;
}

std::size_t TotalBytes(std::span<const boost::asio::const_buffer> data) {
  std::size_t total = 0;
  for (const auto& piece : data) total += piece.size();
  return total;
}

// One sendmsg of what is left from byte `done` on; -1 with errno on failure.
ssize_t SendFrom(int fd, std::span<const boost::asio::const_buffer> data, std::size_t done) {
  std::array<iovec, 8> iov;
  msghdr msg{};
  msg.msg_iov = iov.data();
  msg.msg_iovlen = ToIovecs(data, done, iov);
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default
    // would end the process.
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

Error WriteAll(int fd, std::span<const boost::asio::const_buffer> data,
               std::optional<std::chrono::steady_clock::time_point> deadline) {
  const std::size_t total = TotalBytes(data);
  std::size_t done = 0;
  while (done < total) {
    const ssize_t n = SendFrom(fd, data, done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Error::New(std::string("write response: ") + std::strerror(errno));
    }
    int wait_ms = -1;
    if (deadline) {
      // Rounded up, so 0.3 ms left waits 1 ms instead of counting as already expired. The deadline
      // is looked at only when the socket is full.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                               std::chrono::steady_clock::now());
      if (left.count() <= 0) return Error::New("write response: timeout");
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready == 0) return Error::New("write response: timeout");
    // An interrupted poll goes round again and works out the time left anew. A socket error also
    // wakes the poll, and the next send then reports it.
    if (ready < 0 && errno != EINTR) {
      return Error::New(std::string("write response: ") + std::strerror(errno));
    }
  }
  return {};
}

std::size_t WriteNow(int fd, std::span<const boost::asio::const_buffer> data) {
  const ssize_t n = SendFrom(fd, data, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace peldor::base::http::engine
