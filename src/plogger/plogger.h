// Plogger: the structured logger handed to every package. A record is a message plus typed
// fields (field.h), written as one console line (console_encoder.h) to each output whose level
// admits it; records at error level and above carry the stack trace of the logging thread.
//
//   logger.Info("Query created", plogger::String("provider", id), plogger::Int("rows", n));
//
// The caller position written is the line of the log call (std::source_location, taken by the
// implicit conversion of the message). Panic logs and then throws base::Panic with the message;
// Fatal logs, syncs the outputs and ends the process with _exit(1): no destructors, no shutdown.
//
// A Plogger is a cheap handle: copies share the level and the outputs, so a level set through
// one copy applies to all. Safe to use from any number of threads.
#pragma once

#include <array>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/errors/stack.h"
#include "plogger/core.h"
#include "plogger/field.h"
#include "plogger/level.h"

namespace peldor::plogger {

// A record's message and the position of the log call that wrote it.
struct Message {
  Message(const char* message_text, std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}
  Message(std::string_view message_text,
          std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}
  Message(const std::string& message_text,
          std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}

  std::string_view text;
  std::source_location loc;
};

template <class T>
concept FieldArg = std::is_same_v<std::remove_cvref_t<T>, Field>;

class Plogger {
 public:
  // `level` is the level of the logger's main output, the one SetLevel changes.
  Plogger(std::shared_ptr<AtomicLevel> level, std::shared_ptr<const Core> core)
      : level_(std::move(level)), core_(std::move(core)) {}

  Level GetLevel() const { return level_->Get(); }
  void SetLevel(Level level) const { level_->Set(level); }
  // True when some output would take a record of this level.
  bool Enabled(Level level) const { return core_->Enabled(level); }

  template <FieldArg... Fs>
  void Debug(Message msg, const Fs&... fields) const {
    Emit(Level::Debug, msg, fields...);
  }
  template <FieldArg... Fs>
  void Info(Message msg, const Fs&... fields) const {
    Emit(Level::Info, msg, fields...);
  }
  template <FieldArg... Fs>
  void Warn(Message msg, const Fs&... fields) const {
    Emit(Level::Warn, msg, fields...);
  }
  template <FieldArg... Fs>
  void Error(Message msg, const Fs&... fields) const {
    Emit(Level::Error, msg, fields...);
  }
  template <FieldArg... Fs>
  void DPanic(Message msg, const Fs&... fields) const {
    Emit(Level::DPanic, msg, fields...);
  }
  template <FieldArg... Fs>
  [[noreturn]] void Panic(Message msg, const Fs&... fields) const {
    Emit(Level::Panic, msg, fields...);
    Unreachable();
  }
  template <FieldArg... Fs>
  [[noreturn]] void Fatal(Message msg, const Fs&... fields) const {
    Emit(Level::Fatal, msg, fields...);
    Unreachable();
  }

  // A record with a list of fields built at run time; Panic and Fatal levels act as above.
  void Log(Level level, Message msg, std::span<const Field> fields) const;
  // As Log, with `stack` instead of the calling thread's stack (at error level and above): the
  // panic handler passes the stack captured where the panic was raised.
  void LogWithStack(Level level, Message msg, const base::StackTrace& stack,
                    std::span<const Field> fields) const;

  base::Error Sync() const { return core_->Sync(); }

 private:
  template <class... Fs>
  void Emit(Level level, const Message& msg, const Fs&... fields) const {
    if (level < Level::Panic && !core_->Enabled(level)) return;
    const std::array<const Field*, sizeof...(Fs)> list{&fields...};
    Write(level, msg, list, nullptr);
  }
  // Writes the record, then throws for Panic and ends the process for Fatal.
  void Write(Level level, const Message& msg, std::span<const Field* const> fields,
             const base::StackTrace* stack) const;
  [[noreturn]] static void Unreachable();

  std::shared_ptr<AtomicLevel> level_;
  std::shared_ptr<const Core> core_;
};

// A logger on the given outputs with the standard settings: the constant field "Peldor": "MVP",
// sampling, caller positions and stack traces at error and above. `level` is the main output's
// level (the one Plogger::SetLevel changes); `clock` must outlive the logger.
Plogger NewLogger(std::shared_ptr<AtomicLevel> level, std::vector<Output> outputs,
                  base::Clock& clock);

}  // namespace peldor::plogger
