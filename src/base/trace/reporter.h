// Reporters receive finished, sampled spans. Report never blocks the span's thread; Close
// delivers what is still buffered and stops. Every member is safe from any thread; spans
// reported after Close are dropped.
#pragma once

#include <memory>
#include <vector>

#include "base/clock/clock.h"
#include "base/trace/logger.h"
#include "base/trace/sender.h"
#include "base/trace/span.h"

namespace peldor::base::trace {

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Report(std::shared_ptr<const SpanData> span) = 0;
  virtual void Close() = 0;
};

// Drops every span.
std::shared_ptr<Reporter> NewNullReporter();

// Writes "Reporting span <trace>:<span>:<parent>:<flags>" for every span to `logger`.
std::shared_ptr<Reporter> NewLoggingReporter(std::shared_ptr<Logger> logger);

// Hands every span to each of `reporters`, in order; Close closes them all.
std::shared_ptr<Reporter> NewCompositeReporter(std::vector<std::shared_ptr<Reporter>> reporters);

struct RemoteReporterOptions {
  // Spans waiting for the sending thread; a span that finds the queue full is dropped, so a slow
  // or missing agent never slows the service down.
  std::size_t queue_size = 100;
  // Buffered spans are sent at least this often.
  Duration flush_interval = std::chrono::seconds(1);
  Clock* clock = &SystemClock();  // must outlive the reporter
  std::shared_ptr<Logger> logger = StdLogger();
};

// Sends spans through `sender` from a thread of its own. Failures to send are written to the
// options' logger and the spans are dropped.
std::shared_ptr<Reporter> NewRemoteReporter(std::unique_ptr<Sender> sender,
                                            RemoteReporterOptions options = {});

}  // namespace peldor::base::trace
