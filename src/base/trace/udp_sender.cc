/*
 * Packs encoded spans into emitBatch datagrams and sends them over a connected UDP socket.
 * NewUDPSender splits and resolves the address, connects a socket and hands its descriptor to
 * UDPSender, which closes it. Append queues a span, flushing the queue first when the span would
 * not fit; Flush turns the queue into one datagram. No lock guards the queue, so calls on one
 * sender must not overlap.
 */
#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/trace/sender.h"

namespace peldor::base::trace {
namespace {

Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view host_port) {
  auto bad = [&](std::string_view why) {
    return Result<std::pair<std::string, std::string>>{
        {}, Error::New(fmt::format("address {}: {}", host_port, why))};
  };
  // Brackets let an IPv6 host hold colons: in "[::1]:6831" the ']' is at 4, so the host is the 3
  // characters from 1 and the port starts at 6.
  if (!host_port.empty() && host_port.front() == '[') {
    auto close = host_port.find(']');
    if (close == std::string_view::npos) return bad("missing ']' in address");
    if (close + 1 >= host_port.size() || host_port[close + 1] != ':') return bad("missing port");
    return {{std::string(host_port.substr(1, close - 1)), std::string(host_port.substr(close + 2))},
            {}};
  }
  auto colon = host_port.rfind(':');
  if (colon == std::string_view::npos) return bad("missing port in address");
  if (host_port.find(':') != colon) return bad("too many colons in address");
  return {{std::string(host_port.substr(0, colon)), std::string(host_port.substr(colon + 1))}, {}};
}

class UDPSender final : public Sender {
 public:
  UDPSender(int fd, Process process, std::size_t max_packet_size)
      : fd_(fd), process_(EncodeProcess(process)) {
    // Each datagram repeats the process and the batch overhead, so spans get only the rest. The
    // comparison keeps the unsigned subtraction from wrapping; with 0 left, Append refuses a span
    // of any size above 0.
    const std::size_t reserved = kEmitBatchOverhead + process_.size();
    max_span_bytes_ = max_packet_size > reserved ? max_packet_size - reserved : 0;
  }
  // Nothing is left to report a failed close to.
  ~UDPSender() override { std::ignore = Close(); }

  Result<int> Append(const SpanData& span) override {
    std::string encoded = EncodeSpan(span);
    if (encoded.size() > max_span_bytes_) {
      return {1, Error::New(fmt::format("span too large to send: {} bytes, at most {}",
                                        encoded.size(), max_span_bytes_))};
    }
    Result<int> sent;
    // An error from this Flush concerns the earlier spans; the new span is queued either way.
    if (batch_bytes_ + encoded.size() > max_span_bytes_) sent = Flush();
    batch_bytes_ += encoded.size();
    batch_.push_back(std::move(encoded));
    return sent;
  }

  Result<int> Flush() override {
    if (batch_.empty()) return {0, {}};
    const int n = static_cast<int>(batch_.size());
    std::string packet = EncodeEmitBatch(process_, batch_, ++seq_no_);
    // The queue is emptied before the send, so a failed datagram is dropped, not retried, and n
    // tells the caller how many spans it held.
    batch_.clear();
    batch_bytes_ = 0;
    if (fd_ < 0) return {n, Error::New("sender is closed")};
    if (::send(fd_, packet.data(), packet.size(), 0) < 0) {
      return {n, Error::New(fmt::format("error sending udp packet: {}", std::strerror(errno)))};
    }
    return {n, {}};
  }

  // Does not flush: spans still queued are not sent. The -1 makes a second Close do nothing and a
  // later Flush report an error.
  Error Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return {};
  }

 private:
  int fd_;
  std::string process_;
  std::size_t max_span_bytes_ = 0;
  std::vector<std::string> batch_;
  std::size_t batch_bytes_ = 0;
  int64_t seq_no_ = 0;
};

}  // namespace

Result<std::unique_ptr<Sender>> NewUDPSender(std::string_view host_port, Process process,
                                             std::size_t max_packet_size) {
  auto [hp, err] = SplitHostPort(host_port);
  if (err) return {nullptr, err};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  // A null node without AI_PASSIVE resolves to the loopback address, so ":6831" means this host.
  const char* node = hp.first.empty() ? nullptr : hp.first.c_str();
  if (int rc = ::getaddrinfo(node, hp.second.c_str(), &hints, &res); rc != 0) {
    return {nullptr,
            Error::New(fmt::format("cannot resolve {}: {}", host_port, ::gai_strerror(rc)))};
  }
  int fd = -1;
  std::string why = "no address";
  for (addrinfo* ai = res; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    // Connecting a UDP socket sends nothing; it fixes the peer so that Flush can use send without
    // an address.
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) < 0) {
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  if (fd < 0) {
    return {nullptr, Error::New(fmt::format("cannot reach {}: {}", host_port, why))};
  }
  return {std::make_unique<UDPSender>(fd, std::move(process), max_packet_size), {}};
}

}  // namespace peldor::base::trace
