// A client of the Morrant metrics service: senders that format metrics as Morrant lines
// (line.h) and deliver them through a Morrant proxy over TCP or by direct ingestion (gzip POST
// requests with a bearer token).
//
// A sender buffers what it is given and delivers it from a flush task of its own, once every
// flush interval on its clock. Both senders are started when they are made. Close stops the flush
// task, waits for it and delivers what the sender holds; Start starts it again. A direct sender
// makes one final report per start: a second Close before the next Start returns at once. Every
// member is safe to call from several threads at once: sends may run while the flush task runs
// and while another thread closes the sender. The clock must outlive the sender; destroying a
// sender closes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/morrant/line.h"

namespace peldor::base::morrant {

// The texts of a proxy sender's connection errors.
inline constexpr std::string_view kUnableToConnect = "unable to connect to Morrant proxy";
inline constexpr std::string_view kInvalidConnection = "invalid morrant proxy connection";

class Sender {
 public:
  virtual ~Sender() = default;

  // Formats the metric and hands its line to the sender; an empty source stands for the host
  // name. Fails (and counts a failure) when the metric is refused (line.h), when the line cannot
  // be buffered, or, through a proxy, when no connection can be made or the full buffer cannot
  // be written.
  virtual Error SendMetric(std::string_view name, double value, int64_t timestamp,
                           std::string_view source, std::span<const Tag> tags) = 0;
  // Failed sends and failed deliveries counted so far.
  virtual int64_t GetFailureCount() const = 0;
  // Starts the flush task; does nothing while it runs.
  virtual void Start() = 0;
  // Delivers what the sender holds and stops the flush task.
  virtual void Close() = 0;
};

struct ProxyConfiguration {
  std::string Host;
  // Required: 0 is refused.
  int MetricsPort = 0;
  // Not served by this client; kept so a configuration reads as the proxy's ports.
  int DistributionPort = 0;
  int TracingPort = 0;
  int EventsPort = 0;
  Duration FlushInterval = std::chrono::seconds(5);
  Duration ConnectTimeout = std::chrono::seconds(10);
  Duration WriteTimeout = std::chrono::seconds(10);
  Clock* clock = &SystemClock();
};

// Lines travel over one TCP connection, made on the first send, through a buffer of
// kProxyBufferSize bytes that is written out when full and at every flush. A failed write drops
// the connection; the next send connects again.
inline constexpr std::size_t kProxyBufferSize = 4096;
Result<std::unique_ptr<Sender>> NewProxySender(ProxyConfiguration config);

struct DirectConfiguration {
  // The service's base address ("https://host:port"); reports go to it + "/report?f=morrant".
  std::string Server;
  // Sent as "Authorization: Bearer <Token>" and nowhere else.
  std::string Token;
  // Lines per report.
  int BatchSize = 10000;
  // Lines held at most; a line that does not fit is refused.
  int MaxBufferSize = 50000;
  Duration FlushInterval = std::chrono::seconds(1);
  // Bound on one report request.
  Duration RequestTimeout = std::chrono::seconds(10);
  Clock* clock = &SystemClock();
  // Told when reports start failing, with the failure, and when one goes through again, with no
  // error: once each way, however many reports fail in between. Called from the flush task or
  // Close, never at once.
  std::function<void(const Error&)> OnDeliveryChange;
};

// Every flush interval one report of at most one batch. A report the service could not take (no
// answer, or a 5xx, 408 or 429 status) keeps its lines for the next flush, as far as they fit;
// one it refused (another 4xx status) is dropped.
Result<std::unique_ptr<Sender>> NewDirectSender(DirectConfiguration config);

}  // namespace peldor::base::morrant
