// A sink for tests: a task takes every report as soon as it is sent and keeps it, and notes
// whether its queue was closed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "torvane/dal25/progress/report.h"

namespace peldor::testing {

class CollectingSink final : public torvane::dal25::progress::Sinker {
 public:
  using ReportPtr = torvane::dal25::progress::ReportPtr;
  using ReportQueue = torvane::dal25::progress::ReportQueue;

  ~CollectingSink() override { queue_.Close(); }

  ReportQueue Sink() override {
    task_ = std::jthread([this] {
      for (;;) {
        base::RecvResult<ReportPtr> got = queue_.Recv(base::Context::Background());
        std::lock_guard lock(mu_);
        if (!got.ok()) {
          closed_ = true;
          changed_.notify_all();
          return;
        }
        reports_.push_back(*got.item);
        changed_.notify_all();
      }
    });
    return queue_;
  }

  // Waits until the queue is closed and returns every report taken.
  std::vector<ReportPtr> WaitClosed() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return closed_; });
    return reports_;
  }
  // Waits until `n` reports were taken and returns the last.
  ReportPtr WaitFor(std::size_t n) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return reports_.size() >= n; });
    return reports_[n - 1];
  }

 private:
  ReportQueue queue_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<ReportPtr> reports_;
  bool closed_ = false;
  std::jthread task_;
};

}  // namespace peldor::testing
