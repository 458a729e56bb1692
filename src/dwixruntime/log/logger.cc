/*
 * Formats each record as one stamped line on standard error and holds the process-wide logger. The
 * DefaultLogger methods turn their operands into text with gofmt, drop the caller position and
 * hand the text to WriteLine. State() owns both the current pointer and the list that keeps
 * installed loggers alive. Log() reads the pointer without the mutex, while SetLogger changes list
 * and pointer under it.
 */
#include "dwixruntime/log/logger.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace peldor::dwixruntime::log {
namespace {

void WriteLine(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, n);
  line += text;
  // Text that already ends in a newline gets no second one, so a record does not end in a blank
  // line.
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write per line, so lines of several threads do not interleave.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t w = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    // An error or a zero count gives up the rest of the line; a short write goes round again from
    // done.
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

// Every logger ever installed stays alive here, so a reader that loaded the old pointer just
// before a swap still writes through a live object.
struct Installed {
  std::mutex mu;
  std::vector<std::shared_ptr<Logger>> keep;
  std::atomic<Logger*> current{nullptr};
};

Installed& State() {
  // Allocated once and not deleted, so records written by destructors at program exit still find a
  // logger.
  static Installed* const state = [] {
    auto* s = new Installed();
    s->keep.push_back(std::make_shared<DefaultLogger>());
    s->current.store(s->keep.back().get(), std::memory_order_release);
    return s;
  }();
  return *state;
}

}  // namespace

void DefaultLogger::Debug(Args args, Caller) { WriteLine(base::gofmt::Sprint(args)); }
void DefaultLogger::Debugf(std::string_view format, Args args, Caller) {
  WriteLine(base::gofmt::Sprintf(format, args));
}
void DefaultLogger::Error(Args args, Caller) { WriteLine(base::gofmt::SprintLine(args)); }
void DefaultLogger::Errorf(std::string_view format, Args args, Caller) {
  WriteLine(base::gofmt::Sprintf(format, args));
}
void DefaultLogger::Info(Args args, Caller) { WriteLine(base::gofmt::Sprint(args)); }
void DefaultLogger::Infof(std::string_view format, Args args, Caller) {
  WriteLine(base::gofmt::Sprintf(format, args));
}

Logger& Log() { return *State().current.load(std::memory_order_acquire); }

void SetLogger(std::shared_ptr<Logger> logger) {
  Installed& s = State();
  if (logger == nullptr) logger = std::make_shared<DefaultLogger>();
  std::lock_guard lock(s.mu);
  // The list takes ownership before the pointer is published. If push_back throws, the old logger
  // stays current.
  s.keep.push_back(logger);
  s.current.store(logger.get(), std::memory_order_release);
}

}  // namespace peldor::dwixruntime::log
