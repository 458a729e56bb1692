// For the observability collector's tests: an observability provider whose every stream is one
// end of a socket pair, the test writing the agent's records on the other end.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http/websocket/websocket.h"
#include "statsprovider/not_supported.h"
#include "testing/send_all.h"

namespace peldor::collectionmgr {

// The collector's end of a socket pair. Close shuts the socket down, so that a read in progress
// and the test's end both see the end of the stream.
class SocketPairConn final : public base::http::RawConn {
 public:
  explicit SocketPairConn(int fd) : fd_(fd) {}
  ~SocketPairConn() override { ::close(fd_); }

  base::Result<std::string> Read(const base::Context& ctx, std::size_t max) override {
    base::DoneCallback watch = ctx.OnDone([fd = fd_] { ::shutdown(fd, SHUT_RDWR); });
    std::string out(std::max<std::size_t>(1, max), '\0');
    const ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    watch.Stop();
    if (n < 0) return {{}, base::Error::New(std::strerror(errno))};
    if (n == 0) return {{}, base::Error::New("EOF")};
    out.resize(static_cast<std::size_t>(n));
    return {out, {}};
  }
  base::Error Write(const base::Context&, std::string_view bytes) override {
    return peldor::testing::SendAll(fd_, bytes) ? base::Error() : base::Error::New("gone");
  }
  void Close() override {
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }
  bool Closed() const { return closed_.load(); }

 private:
  const int fd_;
  std::atomic<bool> closed_ = false;
};

// The agent's end of one connection.
class AgentEnd {
 public:
  AgentEnd(int fd, std::shared_ptr<SocketPairConn> conn) : fd_(fd), conn_(std::move(conn)) {}
  ~AgentEnd() { ::close(fd_); }
  AgentEnd(const AgentEnd&) = delete;
  AgentEnd& operator=(const AgentEnd&) = delete;

  bool Write(std::string_view bytes) const { return peldor::testing::SendAll(fd_, bytes); }
  // Whether the collector closed its end.
  bool Closed() const { return conn_->Closed(); }

 private:
  const int fd_;
  const std::shared_ptr<SocketPairConn> conn_;
};

// Hands out a new socket pair's end per GetStream. Scripted answers come first, one per call: a
// failure, or a stream without a connection.
class FakeObsProvider final : public statsprovider::NotSupportedProvider {
 public:
  base::Result<statsprovider::StreamHandler> GetStream(const base::Context&,
                                                       const statsprovider::QueryID* query,
                                                       const statsprovider::StreamSpec&) override {
    std::lock_guard lock(mu_);
    ++streamCalls_;
    queries_ += query != nullptr ? 1 : 0;
    if (!scripted_.empty()) {
      base::Error err = scripted_.front();
      scripted_.pop_front();
      if (err) return {{}, err};
      return {{}, {}};
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      return {{}, base::Error::New("socketpair failed")};
    }
    auto conn = std::make_shared<SocketPairConn>(fds[0]);
    agents_.push_back(std::make_shared<AgentEnd>(fds[1], conn));
    statsprovider::StreamHandler handler;
    handler.RawConn = std::move(conn);
    return {handler, {}};
  }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

  void FailNextStream(base::Error err) {
    std::lock_guard lock(mu_);
    scripted_.push_back(std::move(err));
  }
  // The next stream comes without a connection.
  void EmptyNextStream() {
    std::lock_guard lock(mu_);
    scripted_.emplace_back();
  }
  int StreamCalls() const {
    std::lock_guard lock(mu_);
    return streamCalls_;
  }
  // Calls that named a query (the agent has one stream: none should).
  int Queries() const {
    std::lock_guard lock(mu_);
    return queries_;
  }
  std::vector<std::shared_ptr<AgentEnd>> Agents() const {
    std::lock_guard lock(mu_);
    return agents_;
  }

 private:
  mutable std::mutex mu_;
  std::deque<base::Error> scripted_;
  int streamCalls_ = 0;
  int queries_ = 0;
  std::vector<std::shared_ptr<AgentEnd>> agents_;
};

// A record as the agent writes it: a 4-byte big-endian length, then the payload.
inline std::string AgentRecord(std::string_view payload, std::size_t length) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
  out += payload;
  return out;
}
inline std::string AgentRecord(std::string_view payload) {
  return AgentRecord(payload, payload.size());
}

}  // namespace peldor::collectionmgr
