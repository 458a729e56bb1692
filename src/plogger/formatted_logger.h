// The printf-style variant of a Plogger, for packages that log formatted text:
//
//   formattedLogger.Infof("Deleted %d expired specs in %s", n, table);
//
// The caller position written is the line of the Infof call. The text is formatted only when
// some output takes the level. A format that does not fit its arguments never throws: the record
// carries the format itself and what was wrong with it. Same outputs, level and sampling as the
// Plogger it was made from; a cheap, copyable handle, safe from any number of threads.
#pragma once

#include <fmt/printf.h>

#include <source_location>
#include <string>
#include <string_view>

#include "plogger/level.h"
#include "plogger/plogger.h"

namespace peldor::plogger {

// A printf format and the position of the call that passed it.
struct Format {
  Format(const char* message_text, std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}
  Format(std::string_view message_text,
         std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}
  Format(const std::string& message_text,
         std::source_location location = std::source_location::current())
      : text(message_text), loc(location) {}

  std::string_view text;
  std::source_location loc;
};

class FormattedLogger {
 public:
  explicit FormattedLogger(Plogger logger) : logger_(std::move(logger)) {}

  template <class... Args>
  void Debugf(Format format, const Args&... args) const {
    Emit(Level::Debug, format, args...);
  }
  template <class... Args>
  void Infof(Format format, const Args&... args) const {
    Emit(Level::Info, format, args...);
  }
  template <class... Args>
  void Warnf(Format format, const Args&... args) const {
    Emit(Level::Warn, format, args...);
  }
  template <class... Args>
  void Errorf(Format format, const Args&... args) const {
    Emit(Level::Error, format, args...);
  }
  template <class... Args>
  void DPanicf(Format format, const Args&... args) const {
    Emit(Level::DPanic, format, args...);
  }
  template <class... Args>
  [[noreturn]] void Panicf(Format format, const Args&... args) const {
    logger_.Panic(Message(Sprintf(format.text, args...), format.loc));
  }
  template <class... Args>
  [[noreturn]] void Fatalf(Format format, const Args&... args) const {
    logger_.Fatal(Message(Sprintf(format.text, args...), format.loc));
  }

  // The structured logger underneath.
  const Plogger& Structured() const { return logger_; }

 private:
  template <class... Args>
  void Emit(Level level, const Format& format, const Args&... args) const {
    if (!logger_.Enabled(level)) return;
    const std::string text = Sprintf(format.text, args...);
    logger_.Log(level, Message(text, format.loc), {});
  }

  template <class... Args>
  static std::string Sprintf(std::string_view format, const Args&... args) {
    try {
      return fmt::sprintf(format, args...);
    } catch (const fmt::format_error& e) {
      return BadFormat(format, e.what());
    }
  }
  static std::string BadFormat(std::string_view format, const char* problem);

  Plogger logger_;
};

}  // namespace peldor::plogger
