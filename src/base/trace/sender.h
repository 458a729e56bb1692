// Senders carry finished spans to a collecting agent in batches. A sender is used by one thread
// at a time (the remote reporter's).
#pragma once

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/trace/jaeger_thrift.h"
#include "base/trace/span.h"

namespace peldor::base::trace {

class Sender {
 public:
  virtual ~Sender() = default;
  // Adds a span to the batch, sending the batch first when the span would not fit. Returns the
  // number of spans sent (or dropped, with the error).
  virtual Result<int> Append(const SpanData& span) = 0;
  // Sends what is batched. Returns the number of spans sent (or dropped, with the error).
  virtual Result<int> Flush() = 0;
  virtual Error Close() = 0;
};

// The largest datagram the UDP sender writes.
inline constexpr std::size_t kUDPPacketMaxLength = 65000;

// Sends emitBatch datagrams of at most `max_packet_size` bytes to the agent at `host_port`
// ("host:port", "[v6]:port"; an empty host is this machine). The address is resolved now: an
// address that cannot be resolved is an error and no sender.
Result<std::unique_ptr<Sender>> NewUDPSender(std::string_view host_port, Process process,
                                             std::size_t max_packet_size = kUDPPacketMaxLength);

}  // namespace peldor::base::trace
