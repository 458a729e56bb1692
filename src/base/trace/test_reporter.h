// Test support: a reporter that keeps what it is given, and a logger that keeps its lines.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/trace/logger.h"
#include "base/trace/reporter.h"

namespace peldor::base::trace {

// Hands spans back in the order they were reported. The mutex covers both fields, so a test may
// read while another thread reports.
class RecordingReporter final : public Reporter {
 public:
  void Report(std::shared_ptr<const SpanData> span) override {
    std::lock_guard lock(mu_);
    // Copies the span, so the stored value doesn't depend on the caller's pointer.
    spans_.push_back(*span);
  }
  void Close() override {
    std::lock_guard lock(mu_);
    // Counts calls instead of setting a flag, so a test can tell one close from two.
    ++closed_;
  }
  std::vector<SpanData> Spans() const {
    std::lock_guard lock(mu_);
    return spans_;
  }
  int Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<SpanData> spans_;
  int closed_ = 0;
};

// Both levels end up in one list in call order; only errors get a prefix, so tests can tell them
// apart.
class RecordingLogger final : public Logger {
 public:
  void Error(std::string_view msg) override { Add("ERROR: " + std::string(msg)); }
  void Info(std::string_view msg) override { Add(std::string(msg)); }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace peldor::base::trace
