/*
 * Formats each message into one complete line, then writes it straight to the standard error
 * descriptor under a mutex, so lines from several threads do not mix.
 */
#include "base/trace/logger.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>

namespace peldor::base::trace {
namespace {

class StderrLogger final : public Logger {
 public:
  void Error(std::string_view msg) override { Write("ERROR: ", msg); }
  void Info(std::string_view msg) override { Write("", msg); }

 private:
  void Write(std::string_view prefix, std::string_view msg) {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} {}{}\n", now, prefix, msg);
    std::lock_guard lock(mu_);
    std::string_view rest = line;
    // write may take only part of the line, so the loop goes on with the remainder; on failure the
    // rest is dropped.
    while (!rest.empty()) {
      ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<Logger> StdLogger() {
  // Shared by all callers, because the mutex only orders lines that go through the same instance.
  static const std::shared_ptr<Logger> logger = std::make_shared<StderrLogger>();
  return logger;
}

}  // namespace peldor::base::trace
