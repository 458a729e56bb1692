/*
 * Waits in poll on two descriptors, the connection's socket and an eventfd belonging to the
 * calling thread. When the context ends, a callback writes to the eventfd and poll returns; the
 * loop then checks the context itself, so the wake-up is a hint and not the answer.
 */
#include "dbs/dbpq/dbpq_wait.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace peldor::dbs {
namespace {

// One wake-up descriptor per thread, made on first use: a thread waits on one socket at a time.
struct threadWakeFd {
  // Non-blocking mode is what lets drain() stop once the counter is zero.
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~threadWakeFd() {
    if (fd >= 0) close(fd);
  }
};

int wakeFdOfThisThread() {
  thread_local threadWakeFd wake;
  return wake.fd;
}

void drain(int fd) {
  uint64_t count;
  while (read(fd, &count, sizeof count) > 0) {
  }
}

// Rounds up, so 0.3 ms left becomes 1 and not a 0 that would read as timed out. No deadline gives
// -1, poll's endless wait.
int pollTimeoutMs(std::optional<steadyTime> deadline) {
  if (!deadline) return -1;
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

}  // namespace

socketWaiter::socketWaiter(const base::Context& ctx) : ctx_(ctx), wakeFd_(wakeFdOfThisThread()) {
  if (wakeFd_ < 0) return;
  const int fd = wakeFd_;
  // Captures the descriptor by value, so the callback does not touch the waiter object.
  onDone_ = ctx_.OnDone([fd] {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  });
}

socketWaiter::~socketWaiter() {
  // Stopping comes before draining, so that a wake-up already written is not left for the thread's
  // next waiter.
  onDone_.Stop();
  if (wakeFd_ >= 0) drain(wakeFd_);
}

socketWait socketWaiter::Wait(pg_conn* pg, bool write, std::optional<steadyTime> deadline) {
  const int sock = PQsocket(pg);
  if (sock < 0) return socketWait::failed;
  pollfd fds[2] = {{sock, static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0},
                   {wakeFd_, POLLIN, 0}};
  // Without a wake-up descriptor the context is looked at every 100 ms instead.
  const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
  for (;;) {
    if (ctx_.IsDone()) return socketWait::contextDone;
    int timeout = pollTimeoutMs(deadline);
    if (deadline && timeout == 0) return socketWait::timedOut;
    if (wakeFd_ < 0 && (timeout < 0 || timeout > 100)) timeout = 100;
    const int n = poll(fds, count, timeout);
    if (n < 0) {
      // Restarting after a signal does not lengthen the wait, since the timeout is computed anew
      // from the absolute deadline.
      if (errno == EINTR) continue;
      return socketWait::failed;
    }
    // Error and hang-up flags count as ready too, leaving the caller to learn the cause from
    // libpq.
    if (fds[0].revents != 0) return socketWait::ready;
    // Without this the counter would stay readable and poll would return at once on each pass.
    if (count == 2 && fds[1].revents != 0) drain(wakeFd_);
  }
}

}  // namespace peldor::dbs
