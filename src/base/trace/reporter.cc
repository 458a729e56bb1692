/*
 * Implements the reporters behind the factory functions at the end. The remote one hands spans
 * from the callers' threads through a bounded queue to a single thread, which alone uses the
 * sender. That thread appends spans as they arrive and flushes on a ticker. Closing the queue is
 * its signal to finish: it flushes, closes the sender and exits, and Close waits for that.
 */
#include "base/trace/reporter.h"

#include <fmt/format.h>

#include <optional>
#include <thread>
#include <utility>

#include "base/sync/chan.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"

namespace peldor::base::trace {
namespace {

class NullReporter final : public Reporter {
 public:
  void Report(std::shared_ptr<const SpanData>) override {}
  void Close() override {}
};

class LoggingReporter final : public Reporter {
 public:
  explicit LoggingReporter(std::shared_ptr<Logger> logger) : logger_(std::move(logger)) {}
  void Report(std::shared_ptr<const SpanData> span) override {
    logger_->Info(fmt::format("Reporting span {}", span->context.String()));
  }
  void Close() override {}

 private:
  std::shared_ptr<Logger> logger_;
};

class CompositeReporter final : public Reporter {
 public:
  explicit CompositeReporter(std::vector<std::shared_ptr<Reporter>> reporters)
      : reporters_(std::move(reporters)) {}
  void Report(std::shared_ptr<const SpanData> span) override {
    // The reporters share one immutable span; only the pointer is copied.
    for (const auto& r : reporters_) r->Report(span);
  }
  void Close() override {
    for (const auto& r : reporters_) r->Close();
  }

 private:
  std::vector<std::shared_ptr<Reporter>> reporters_;
};

class RemoteReporter final : public Reporter {
 public:
  RemoteReporter(std::unique_ptr<Sender> sender, RemoteReporterOptions options)
      : queue_(options.queue_size == 0 ? 1 : options.queue_size),
        logger_(options.logger ? options.logger : StdLogger()) {
    Clock& clock = options.clock ? *options.clock : SystemClock();
    // Started in the constructor body, when the queue and logger that Run uses already exist. The
    // lambda takes ownership of the sender; the clock is only referenced.
    thread_ = std::thread([this, sender = std::move(sender), interval = options.flush_interval,
                           &clock]() mutable { Run(*sender, interval, clock); });
  }
  ~RemoteReporter() override { Close(); }

  // A full queue drops the span: the service must never wait for its tracing.
  void Report(std::shared_ptr<const SpanData> span) override { queue_.TrySend(std::move(span)); }

  void Close() override {
    // A concurrent Close waits here until the thread has ended. A later one, such as the
    // destructor's, finds nothing left to join.
    std::lock_guard lock(close_mu_);
    queue_.Close();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(Sender& sender, Duration interval, Clock& clock) {
    // A zero or negative interval falls back to one second.
    Ticker ticker(interval > Duration::zero() ? interval : std::chrono::seconds(1), clock);
    std::optional<std::shared_ptr<const SpanData>> item;
    Select sel;
    // `item` receives each span, and the returned index tells a queue event from a tick.
    const int kItem = sel.Recv(queue_, &item);
    sel.Recv(ticker.C());
    for (;;) {
      SelectResult r = sel.Wait();
      if (r.index == kItem) {
        // Not ok means that the queue is closed.
        if (!r.ok) break;
        // Two dereferences: the optional, then the shared pointer. A failed Append is logged and
        // the loop carries on.
        Check(sender.Append(**item));
      } else {
        Check(sender.Flush());
      }
    }
    ticker.Stop();
    // Spans appended since the last tick may still sit in the sender, so they are flushed before
    // it is closed.
    Check(sender.Flush());
    if (Error err = sender.Close()) logger_->Error(err.Text());
  }

  void Check(const Result<int>& sent) {
    // On failure the value is the number of spans lost, which the message reports.
    if (sent.err) {
      logger_->Error(fmt::format("error reporting Jaeger span ({} spans dropped): {}", sent.value,
                                 sent.err.Text()));
    }
  }

  Chan<std::shared_ptr<const SpanData>> queue_;
  std::shared_ptr<Logger> logger_;
  std::mutex close_mu_;
  std::thread thread_;
};

}  // namespace

std::shared_ptr<Reporter> NewNullReporter() { return std::make_shared<NullReporter>(); }

std::shared_ptr<Reporter> NewLoggingReporter(std::shared_ptr<Logger> logger) {
  return std::make_shared<LoggingReporter>(logger ? std::move(logger) : StdLogger());
}

std::shared_ptr<Reporter> NewCompositeReporter(std::vector<std::shared_ptr<Reporter>> reporters) {
  return std::make_shared<CompositeReporter>(std::move(reporters));
}

std::shared_ptr<Reporter> NewRemoteReporter(std::unique_ptr<Sender> sender,
                                            RemoteReporterOptions options) {
  return std::make_shared<RemoteReporter>(std::move(sender), std::move(options));
}

}  // namespace peldor::base::trace
