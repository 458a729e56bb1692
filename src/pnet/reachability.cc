/*
 * Checks that a TCP connection to a host can be opened. CheckHostReachability splits the address,
 * resolves the host and hands the results one by one to ConnectOnce, which connects without
 * blocking and waits in poll. All attempts share one deadline, and the first success ends the
 * loop; otherwise the last errno becomes the error text.
 */
#include "pnet/reachability.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "pnet/host_port.h"
#include "util/syscall_error.h"

namespace peldor::pnet {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left for poll: -1 without a deadline, 0 once it has passed.
int PollTimeout(const std::optional<SteadyTime>& deadline) {
  if (!deadline) return -1;
  // Rounding up turns 0.3 ms left into 1, not 0, so poll does not give up early; the cap below
  // keeps the count within int.
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

// One connection attempt to one resolved address; the errno of the failure, ETIMEDOUT at the
// deadline, or 0.
int ConnectOnce(const addrinfo& ai, const std::optional<SteadyTime>& deadline) {
  Socket s(socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (s.get() < 0) return errno;
  if (connect(s.get(), ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  // The return value is taken from errno before the destructor calls close, which could overwrite
  // it.
  if (errno != EINPROGRESS) return errno;
  for (;;) {
    pollfd pfd{s.get(), POLLOUT, 0};
    int n = poll(&pfd, 1, PollTimeout(deadline));
    // After a signal the time left is worked out anew, so interruptions do not extend the
    // deadline.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t len = sizeof err;
    // A finished poll only says that the attempt has ended; SO_ERROR tells how, with 0 for
    // connected.
    if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

}  // namespace

base::Error CheckHostReachability(std::string_view address, int port, base::Duration timeout) {
  HostAndPort hp = SplitAddress(address, port);
  std::string target = JoinHostPort(hp.host, hp.port);
  std::optional<SteadyTime> deadline;
  if (timeout > base::Duration::zero()) deadline = std::chrono::steady_clock::now() + timeout;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  int gai = getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &res);
  if (gai != 0) {
    return base::Error::New(
        fmt::format("dial tcp {}: lookup {}: {}", target, hp.host, gai_strerror(gai)));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(res, freeaddrinfo);

  int last_err = ECONNREFUSED;
  for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    last_err = ConnectOnce(*ai, deadline);
    if (last_err == 0) return {};
    // Without a deadline, ETIMEDOUT is the kernel's verdict on this address alone, so the next one
    // is still tried.
    if (last_err == ETIMEDOUT && deadline) break;
  }
  if (last_err == ETIMEDOUT)
    return base::Error::New(fmt::format("dial tcp {}: i/o timeout", target));
  return util::SyscallError(fmt::format("dial tcp {}: connect", target), last_err);
}

}  // namespace peldor::pnet
