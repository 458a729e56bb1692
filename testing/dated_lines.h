// For tests of what the servers write to the plain dated-line logger (base/stdlog): the lines
// are kept in memory from construction to destruction, which puts the previous output back.
// One at a time per process; safe to read while the servers write.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/stdlog/stdlog.h"

namespace peldor::testing {

// A regular expression for the date and time every dated line starts with.
inline constexpr const char* kDatedLineStart =
    "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

class DatedLines {
 public:
  DatedLines()
      : previous_(base::stdlog::SetOutput({[this](std::string_view line) {
          std::lock_guard lock(mu_);
          text_ += line;
        }})) {}
  ~DatedLines() { base::stdlog::SetOutput(previous_); }
  DatedLines(const DatedLines&) = delete;
  DatedLines& operator=(const DatedLines&) = delete;

  // Every line so far, each with its line feed.
  std::string Text() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    text_.clear();
  }
  // Waits (bounded, so a line that never comes fails the test instead of hanging it) until the
  // lines hold `text`.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 600; ++i) {
      if (Text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
  base::stdlog::Output previous_;  // after mu_ and text_, which the new output uses
};

}  // namespace peldor::testing
