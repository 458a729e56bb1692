/*
 * Delivers metric lines to a proxy over one TCP connection. A send formats its line, connects if
 * there is no connection, and appends to buffer_; a full buffer or the flush task's tick then
 * calls Flush, which swaps buffer_ with spare_ and writes spare_ out. conn_mu_ covers the socket
 * and the slow I/O, buffer_mu_ only the short append and swap. Where both are held, conn_mu_ is
 * taken first. A failed flush loses its lines and closes the connection.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "base/morrant/flush_task.h"
#include "base/morrant/sender.h"

namespace peldor::base::morrant {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Never negative, since poll takes a negative time-out as no limit. Less than a millisecond left
// counts as 0.
int MillisLeft(SteadyTime deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string Errno(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// Connects to one resolved address without blocking past `deadline`; -1 with `why` on failure.
int ConnectOne(const addrinfo& ai, SteadyTime deadline, std::string& why) {
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) {
    why = Errno("socket", errno);
    return -1;
  }
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  // A non-blocking connect normally reports EINPROGRESS; the poll below then waits for its
  // outcome.
  if (errno != EINPROGRESS) {
    why = Errno("connect", errno);
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int ready = 0;
  do {
    // The time left is worked out anew on each turn, so signals cannot stretch the wait past the
    // deadline.
    ready = ::poll(&p, 1, MillisLeft(deadline));
  } while (ready < 0 && errno == EINTR);
  // A socket also polls as ready when its connect has failed; SO_ERROR tells the two apart.
  int soerr = 0;
  socklen_t len = sizeof soerr;
  if (ready == 0) {
    why = "connect: timed out";
  } else if (ready < 0) {
    why = Errno("poll", errno);
  } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0) {
    why = Errno("connect", soerr != 0 ? soerr : errno);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

Result<int> Dial(const std::string& host, int port, Duration timeout) {
  std::string node = host;
  // getaddrinfo takes an IPv6 address without brackets: "[::1]" is looked up as "::1".
  if (node.size() > 2 && node.front() == '[' && node.back() == ']') {
    node = node.substr(1, node.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(node.c_str(), service.c_str(), &hints, &res); rc != 0) {
    return {-1, Error::New(std::string("lookup ") + host + ": " + ::gai_strerror(rc))};
  }
  // One deadline is shared by all the addresses: with 10 s, a first address that uses up 7 leaves
  // 3 for the others.
  const SteadyTime deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  // Each failed attempt overwrites this, so the error names the last address's failure.
  std::string why = "no address";
  int fd = -1;
  for (addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(*ai, deadline, why);
  }
  ::freeaddrinfo(res);
  if (fd < 0) return {-1, Error::New(host + ":" + service + ": " + why)};
  return {fd, {}};
}

// The proxy never writes to us: a readable connection has been closed or reset by the proxy.
bool ClosedByPeer(int fd) {
  // A time-out of 0 makes this a check that does not wait. poll reports errors and hang-ups even
  // though they are not asked for.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0;
}

Error WriteAll(int fd, std::string_view data, Duration timeout) {
  const SteadyTime deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error; without it SIGPIPE would by
    // default end the process. A send may take only part of the data, and the loop goes on with
    // the rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Error::New(Errno("write", errno));
    // Reached only when the socket's send buffer is full. A poll cut short by a signal goes back
    // to send, which leads here again with less time left.
    const int left = MillisLeft(deadline);
    pollfd p{fd, POLLOUT, 0};
    if (left == 0 || ::poll(&p, 1, left) == 0) return Error::New("write: timed out");
  }
  return {};
}

class ProxySender final : public Sender {
 public:
  explicit ProxySender(ProxyConfiguration config)
      : config_(std::move(config)),
        flusher_(config_.FlushInterval, *config_.clock,
                 [this](const Context&) { std::ignore = Flush(); }) {
    // Both strings get the same room because Flush swaps them, and each takes its turn as the one
    // being filled.
    buffer_.reserve(kProxyBufferSize * 2);
    spare_.reserve(kProxyBufferSize * 2);
  }
  ~ProxySender() override { Close(); }

  Error SendMetric(std::string_view name, double value, int64_t timestamp, std::string_view source,
                   std::span<const Tag> tags) override {
    // A refused metric is refused whether or not the proxy can be reached.
    thread_local std::string line;
    // The string is kept per thread for its memory, so it still holds the previous metric's line.
    line.clear();
    if (Error err =
            AppendLine(line, name, value, timestamp, source.empty() ? HostName() : source, tags)) {
      return Fail(std::move(err));
    }
    // Read without conn_mu_, so a send on a live connection does not wait for a write in progress.
    if (!connected_.load(std::memory_order_acquire)) {
      if (Error err = Connect()) return Fail(std::move(err));
    }
    bool full = false;
    {
      std::lock_guard lock(buffer_mu_);
      // The line goes in whole before the size is checked: 4000 bytes plus a line of 150 gives
      // 4150, and all of it is flushed.
      buffer_ += line;
      full = buffer_.size() >= kProxyBufferSize;
    }
    // Called after buffer_mu_ is released, as Flush locks it again. Flush counts its own failure,
    // so the error does not go through Fail here.
    return full ? Flush() : Error{};
  }

  int64_t GetFailureCount() const override { return failures_.load(); }

  void Start() override { flusher_.Start(); }

  void Close() override {
    // Must come before conn_mu_ is taken: Stop waits for the thread, whose flush may itself be
    // waiting for that lock.
    flusher_.Stop();
    std::ignore = Flush();  // a failure is counted; nothing is left to retry it
    std::lock_guard lock(conn_mu_);
    Disconnect();
  }

 private:
  Error Fail(Error err) {
    failures_.fetch_add(1);
    return err;
  }

  Error Connect() {
    std::lock_guard lock(conn_mu_);
    // Several sends may have found no connection at once; the first one dials and the others,
    // waiting on the lock, find it made.
    if (fd_ >= 0) return {};
    auto [fd, err] = Dial(config_.Host, config_.MetricsPort, config_.ConnectTimeout);
    if (err) return Error::Wrap(err, std::string(kUnableToConnect) + ": " + err.Text());
    fd_ = fd;
    connected_.store(true, std::memory_order_release);
    return {};
  }

  // The caller holds conn_mu_. Calling it again without a connection does no harm, since fd_ is -1
  // by then.
  void Disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connected_.store(false, std::memory_order_release);
  }

  // Writes out what is buffered. The connection lock orders the writes as the lines were
  // buffered, while sends go on filling the buffer.
  Error Flush() {
    std::lock_guard lock(conn_mu_);
    {
      std::lock_guard buffered(buffer_mu_);
      // spare_ is empty here because each flush clears it before letting go of conn_mu_, so sends
      // go on with an empty buffer.
      buffer_.swap(spare_);
    }
    if (spare_.empty()) return {};
    Error err;
    // Lines can be waiting without a connection: another thread's failed flush may drop it between
    // a send's check and its append.
    if (fd_ < 0) {
      err = Error::New(std::string(kInvalidConnection) + ": not connected");
    } else if (ClosedByPeer(fd_)) {
      // Looked at before writing because the kernel can accept a first write to a connection the
      // peer has closed, and the lines would be lost without an error.
      err = Error::New(std::string(kInvalidConnection) + ": closed by the proxy");
    } else if (Error werr = WriteAll(fd_, spare_, config_.WriteTimeout)) {
      err = Error::Wrap(werr, std::string(kInvalidConnection) + ": " + werr.Text());
    }
    // Cleared after a failure too: part of it may already have gone out, and the next swap would
    // otherwise hand old lines to the senders.
    spare_.clear();
    if (!err) return {};
    Disconnect();
    return Fail(std::move(err));
  }

  const ProxyConfiguration config_;
  std::atomic<int64_t> failures_{0};
  std::atomic<bool> connected_{false};
  std::mutex conn_mu_;  // guards fd_ and spare_; held while connecting and writing
  int fd_ = -1;
  std::string spare_;     // the lines being written
  std::mutex buffer_mu_;  // guards buffer_; never held across I/O
  std::string buffer_;
  // Declared after config_, whose interval and clock its constructor reads.
  FlushTask flusher_;
};

}  // namespace

Result<std::unique_ptr<Sender>> NewProxySender(ProxyConfiguration config) {
  if (config.MetricsPort <= 0 || config.MetricsPort > 65535) {
    return {nullptr, Error::New("morrant proxy: a metrics port is required (1 to 65535), got " +
                                std::to_string(config.MetricsPort))};
  }
  if (config.Host.empty()) return {nullptr, Error::New("morrant proxy: the host is empty")};
  if (config.FlushInterval <= Duration::zero()) {
    return {nullptr, Error::New("morrant proxy: the flush interval must be positive")};
  }
  auto sender = std::make_unique<ProxySender>(std::move(config));
  // Starts only the flush task. No connection is tried yet, so an unreachable proxy shows up at
  // the first send, not here.
  sender->Start();
  return {std::move(sender), {}};
}

}  // namespace peldor::base::morrant
