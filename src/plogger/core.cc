/*
 * Carries one record from a logger to its outputs. Write drops it early if no output takes the
 * level or the sampler refuses it, then gathers the stack, formats and hands the line to each
 * sink. A sink's failure goes straight to standard error, so it cannot loop back through the
 * logger.
 */
#include "plogger/core.h"

#include <fmt/format.h>
#include <unistd.h>

#include <string>

#include "plogger/console_encoder.h"

namespace peldor::plogger {
namespace {

// Sampling within each second: the first 100 records of a level and message, then every 100th.
constexpr uint64_t kSampleFirst = 100;
constexpr uint64_t kSampleThereafter = 100;

// Frames of these functions are the machinery of logging or of capturing the stack.
constexpr std::string_view kMachinery[] = {
    "peldor::plogger::Plogger::", "peldor::plogger::FormattedLogger::",
    "peldor::plogger::Core::",    "peldor::base::StackTrace::",
    "peldor::base::Panic::",
};

bool IsMachinery(std::string_view function) {
  // Cut at the parameter list, so that a user function merely taking a logger type as an argument
  // is not mistaken for machinery.
  function = function.substr(0, function.find('('));
  for (std::string_view m : kMachinery) {
    if (function.find(m) != std::string_view::npos) return true;
  }
  return false;
}

void ReportWriteFailure(base::Clock& clock, const base::Error& err) {
  std::string text;
  AppendUtcSeconds(text, clock.Now());
  text += " write error: ";
  text += err.Text();
  text += '\n';
  // Best effort: nothing else is left to report a failure of standard error to.
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

std::string StackText(const base::StackTrace& stack) {
  const std::string all = stack.ToString();
  // Frames are "<function>\n\t<file>:<line>\n"; skip whole frames from the innermost end.
  size_t pos = 0;
  // Stops at the first frame that is not machinery; later frames stay even if they match. If every
  // frame matches, the result is empty.
  while (pos < all.size()) {
    const size_t name_end = all.find('\n', pos);
    if (name_end == std::string::npos) break;
    if (!IsMachinery(std::string_view(all).substr(pos, name_end - pos))) break;
    const size_t frame_end = all.find('\n', name_end + 1);
    pos = frame_end == std::string::npos ? all.size() : frame_end + 1;
  }
  return all.substr(pos);
}

Core::Core(std::vector<Output> outputs, base::Clock& clock)
    : outputs_(std::move(outputs)),
      clock_(clock),
      sampler_(std::make_unique<Sampler>(kSampleFirst, kSampleThereafter)) {
  constant_fields_.push_back(String("Peldor", "MVP"));
}

void Core::Write(Level level, std::source_location caller, std::string_view message,
                 std::span<const Field* const> fields, const base::StackTrace* stack) const {
  // One clock reading serves both the sampler and the printed time.
  const base::Time now = clock_.Now();
  // The level test comes first, so records that no output takes never reach the sampler.
  if (!Enabled(level) || !sampler_->Admit(level, message, now)) return;

  std::string stack_text;
  if (level >= Level::Error) {
    stack_text = stack != nullptr ? StackText(*stack) : StackText(base::StackTrace::Capture());
  }
  // The entry holds views of `stack_text` and the message, so both must live until the loop ends.
  const Entry entry{level, now, caller, message, constant_fields_, fields, stack_text};

  std::string plain;
  std::string coloured;
  for (const Output& o : outputs_) {
    if (!o.level->Enabled(level)) continue;
    std::string& line = o.colour ? coloured : plain;
    // Empty means not formatted yet, since a finished line has at least its newline. Later outputs
    // with the same colour setting reuse it.
    if (line.empty()) {
      line.reserve(256 + stack_text.size());
      AppendConsoleLine(line, entry, o.colour);
    }
    // A failed output does not stop the remaining ones from getting the record.
    if (base::Error err = o.sink->Write(line)) ReportWriteFailure(clock_, err);
  }
}

base::Error Core::Sync() const {
  base::Error first;
  for (const Output& o : outputs_) {
    base::Error err = o.sink->Sync();
    // Keeps the first error but goes on, so one bad output does not leave the others unsynced.
    if (err && !first) first = err;
  }
  return first;
}

}  // namespace peldor::plogger
