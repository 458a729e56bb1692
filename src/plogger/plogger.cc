/*
 * Passes records from the logger to its core and then carries out what Panic and Fatal demand.
 * Log, LogWithStack and the header's Emit all end in Write, so the throw and the exit sit in one
 * place.
 */
#include "plogger/plogger.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "base/errors/panic.h"

namespace peldor::plogger {

void Plogger::Log(Level level, Message msg, std::span<const Field> fields) const {
  // Holds pointers into the caller's span rather than copies, so the list is valid only during
  // this call.
  std::vector<const Field*> list;
  list.reserve(fields.size());
  for (const Field& f : fields) list.push_back(&f);
  Write(level, msg, list, nullptr);
}

void Plogger::LogWithStack(Level level, Message msg, const base::StackTrace& stack,
                           std::span<const Field> fields) const {
  std::vector<const Field*> list;
  list.reserve(fields.size());
  for (const Field& f : fields) list.push_back(&f);
  Write(level, msg, list, &stack);
}

void Plogger::Write(Level level, const Message& msg, std::span<const Field* const> fields,
                    const base::StackTrace* stack) const {
  core_->Write(level, msg.loc, msg.text, fields, stack);
  // The exception gets its own string, as msg.text merely views text that may be gone after
  // unwinding.
  if (level == Level::Panic) throw base::Panic(std::string(msg.text));
  if (level == Level::Fatal) {
    // The process ends next; a failed flush has nowhere to go.
    std::ignore = core_->Sync();
    // _exit skips the usual stdio flush, so buffered text would be lost without this.
    std::fflush(nullptr);
    ::_exit(1);
  }
}

void Plogger::Unreachable() { std::abort(); }

Plogger NewLogger(std::shared_ptr<AtomicLevel> level, std::vector<Output> outputs,
                  base::Clock& clock) {
  return Plogger(std::move(level), std::make_shared<const Core>(std::move(outputs), clock));
}

}  // namespace peldor::plogger
