/*
 * Builds one dated line per message and hands it to a replaceable output, by default a direct
 * write to standard error. Printf, Fatal and Fatalf all end up in Print, which holds the one
 * process-wide lock while it dates and writes the line. SetOutput takes the same lock.
 */
#include "base/stdlog/stdlog.h"

#include <fmt/format.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

namespace peldor::base::stdlog {
namespace {

// write may take only part of the line, so the loop goes on with the rest. When it fails or takes
// nothing, the remainder is dropped.
void WriteStandardError(std::string_view line) {
  while (!line.empty()) {
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct State {
  std::mutex mu;
  Output output{WriteStandardError, &SystemClock()};
};

State& Current() {
  static State* state = new State();  // never destroyed: lines may be written during exit
  return *state;
}

// std::tm counts years from 1900 and months from 0, so 126 and 11 print as 2026/12.
std::string DatePrefix(Time now) {
  std::time_t seconds = static_cast<std::time_t>(UnixSeconds(now));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

// The clock is read under the lock, so lines are dated in the order they are written. The output
// is called under it too and must not call Print or SetOutput, which would deadlock. line.back()
// is valid even for an empty text, because the date prefix is already there.
void Print(std::string_view text) {
  State& state = Current();
  std::lock_guard lock(state.mu);
  std::string line = DatePrefix(state.output.clock->Now());
  line += text;
  if (line.back() != '\n') line += '\n';
  state.output.write(line);
}

void Printf(std::string_view format, std::span<const gofmt::Arg> args) {
  Print(gofmt::Sprintf(format, args));
}

void Fatal(std::string_view text) {
  Print(text);
  ::_exit(1);
}

void Fatalf(std::string_view format, std::span<const gofmt::Arg> args) {
  Fatal(gofmt::Sprintf(format, args));
}

// After the swap `output` holds the former one, which the caller can pass back to restore it.
// Waiting for the lock means no Print is still using the former output on return.
Output SetOutput(Output output) {
  State& state = Current();
  std::lock_guard lock(state.mu);
  if (!output.write) output.write = WriteStandardError;
  if (output.clock == nullptr) output.clock = &SystemClock();
  std::swap(state.output, output);
  return output;
}

}  // namespace peldor::base::stdlog
