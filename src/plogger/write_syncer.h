// Where formatted log lines go. A WriteSyncer takes whole lines; each Write is one record, and
// implementations serialise their writes so that lines from several threads never mix. The lock
// is held only while one line is written, never while a record is formatted.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::plogger {

class WriteSyncer {
 public:
  virtual ~WriteSyncer() = default;
  // Writes one complete line (or a line and its stack trace). Safe from several threads.
  virtual base::Error Write(std::string_view line) = 0;
  // Makes what was written durable as far as the destination allows.
  virtual base::Error Sync() = 0;
};

// Writes to a file descriptor it does not own (standard output or standard error) with one
// write(2) call per line as far as the kernel allows. Nothing is buffered in the process, so a
// line is out before the call returns, even if the process ends right after.
class FdWriteSyncer final : public WriteSyncer {
 public:
  explicit FdWriteSyncer(int fd) : fd_(fd) {}

  base::Error Write(std::string_view line) override;
  // Syncing a terminal or a pipe is meaningless and is not an error.
  base::Error Sync() override;

 private:
  int fd_;
  std::mutex mu_;
};

// Keeps the lines in memory: for tests, and for anyone who wants to look at what was logged.
class MemoryWriteSyncer final : public WriteSyncer {
 public:
  base::Error Write(std::string_view line) override;
  base::Error Sync() override { return {}; }
  // Everything written so far, in order.
  std::string Text() const;

 private:
  mutable std::mutex mu_;
  std::string text_;
};

// The process's standard output and standard error, shared by every logger that writes there.
std::shared_ptr<WriteSyncer> StdoutSyncer();
std::shared_ptr<WriteSyncer> StderrSyncer();

}  // namespace peldor::plogger
