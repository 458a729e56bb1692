/*
 * Sends whole lines to a file descriptor or into a string, each sink under its own mutex.
 */
#include "plogger/write_syncer.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace peldor::plogger {

base::Error FdWriteSyncer::Write(std::string_view line) {
  std::lock_guard lock(mu_);
  // A single write may take only part of the line; the lock is held until the rest is out, so no
  // other line gets in between.
  while (!line.empty()) {
    ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Error::New(fmt::format("write to descriptor {}: {}", fd_, std::strerror(errno)));
    }
    line.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Error FdWriteSyncer::Sync() {
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    return base::Error::New(fmt::format("sync descriptor {}: {}", fd_, std::strerror(errno)));
  }
  return {};
}

base::Error MemoryWriteSyncer::Write(std::string_view line) {
  std::lock_guard lock(mu_);
  text_ += line;
  return {};
}

std::string MemoryWriteSyncer::Text() const {
  std::lock_guard lock(mu_);
  return text_;
}

// One sink per descriptor, so its users share one mutex. The pointer is never freed, so the sink
// still works for code that logs during static destruction at exit.
std::shared_ptr<WriteSyncer> StdoutSyncer() {
  static const auto* const sink =
      new std::shared_ptr<WriteSyncer>(std::make_shared<FdWriteSyncer>(STDOUT_FILENO));
  return *sink;
}

std::shared_ptr<WriteSyncer> StderrSyncer() {
  static const auto* const sink =
      new std::shared_ptr<WriteSyncer>(std::make_shared<FdWriteSyncer>(STDERR_FILENO));
  return *sink;
}

}  // namespace peldor::plogger
