// Progress reports of a long transfer or task, and the sinks that take them.
//
// A producer asks a Sinker for its queue once, sends reports on it and closes it after the
// last one. The queue holds nothing: each send waits until the consumer takes the report (or
// the producer's context ends, and the report is dropped), so a slow consumer slows the
// producer instead of piling reports up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/chan.h"

namespace peldor::torvane::dal25::progress {

class Report {
 public:
  virtual ~Report() = default;
  // How much is done, from 0 to 100.
  virtual float Percentage() const = 0;
  // The text shown beside the percentage.
  virtual std::string Detail() const = 0;
  // The failure that ended the work; set only in the final report.
  virtual base::Error Error() const = 0;
};

using ReportPtr = std::shared_ptr<const Report>;
// Capacity 0: a send is a hand-over.
using ReportQueue = base::Chan<ReportPtr>;

class Sinker {
 public:
  virtual ~Sinker() = default;
  // The queue to send reports on; the producer closes it after the last report.
  virtual ReportQueue Sink() = 0;
};

// A function that returns a queue, as a Sinker.
class SinkFunc final : public Sinker {
 public:
  explicit SinkFunc(std::function<ReportQueue()> fn) : fn_(std::move(fn)) {}
  ReportQueue Sink() override { return fn_(); }

 private:
  std::function<ReportQueue()> fn_;
};

}  // namespace peldor::torvane::dal25::progress
