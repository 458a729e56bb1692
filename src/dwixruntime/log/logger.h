// The dwix framework's own logger: every record the framework writes (constructor faults,
// conversion notes, each runtime error it creates) goes through the one process-wide Log().
// Until start-up installs the service's structured logger with SetLogger, a DefaultLogger writes
// plain lines to standard error.
//
// Operands are Go-style (base/gofmt/printf.h): the f-variants fill a format at run time, so a
// format that does not fit its operands prints Go's marks and never fails. Every record carries
// the position of the framework's call that wrote it (the caller of Debugf, Error, ...), for a
// logger that writes positions. Log() is read
// without a lock from any thread; SetLogger may be called at any time, and a logger once
// installed is never destroyed, so a record written while another thread swaps the logger is
// written by one of the two.
#pragma once

#include <array>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "base/gofmt/printf.h"

namespace peldor::dwixruntime::log {

using Args = std::span<const base::gofmt::Arg>;

using Caller = std::source_location;

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Debug(Args args, Caller caller) = 0;
  virtual void Debugf(std::string_view format, Args args, Caller caller) = 0;
  virtual void Error(Args args, Caller caller) = 0;
  virtual void Errorf(std::string_view format, Args args, Caller caller) = 0;
  virtual void Info(Args args, Caller caller) = 0;
  virtual void Infof(std::string_view format, Args args, Caller caller) = 0;
};

// No levels and no state: each record is one standard-error line after the local date and time
// ("2024/03/05 14:07:09 "). Error joins its operands with blanks, Info and Debug write them as
// Go's Sprint does, the f-variants write the filled format.
class DefaultLogger final : public Logger {
 public:
  void Debug(Args args, Caller caller) override;
  void Debugf(std::string_view format, Args args, Caller caller) override;
  void Error(Args args, Caller caller) override;
  void Errorf(std::string_view format, Args args, Caller caller) override;
  void Info(Args args, Caller caller) override;
  void Infof(std::string_view format, Args args, Caller caller) override;
};

// The logger the framework writes through.
Logger& Log();
// Replaces Log(). A null logger puts a DefaultLogger back.
void SetLogger(std::shared_ptr<Logger> logger);

// A format and the position of the call that passed it.
struct Format {
  Format(const char* format_text, Caller location = Caller::current())
      : text(format_text), caller(location) {}
  Format(std::string_view format_text, Caller location = Caller::current())
      : text(format_text), caller(location) {}
  Format(const std::string& format_text, Caller location = Caller::current())
      : text(format_text), caller(location) {}

  std::string_view text;
  Caller caller;
};

// The first operand of a plain operation and the position of the call that passed it. It refers
// to the operand, which lives until the call has returned.
struct First {
  template <class T>
  First(const T& operand, Caller location = Caller::current()) : arg(operand), caller(location) {}

  base::gofmt::Arg arg;
  Caller caller;
};

template <class... A>
void Debug(First first, const A&... args) {
  const std::array<base::gofmt::Arg, 1 + sizeof...(A)> list{first.arg, base::gofmt::Arg(args)...};
  Log().Debug(list, first.caller);
}
template <class... A>
void Debugf(Format format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Debugf(format.text, list, format.caller);
}
template <class... A>
void Error(First first, const A&... args) {
  const std::array<base::gofmt::Arg, 1 + sizeof...(A)> list{first.arg, base::gofmt::Arg(args)...};
  Log().Error(list, first.caller);
}
template <class... A>
void Errorf(Format format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Errorf(format.text, list, format.caller);
}
template <class... A>
void Info(First first, const A&... args) {
  const std::array<base::gofmt::Arg, 1 + sizeof...(A)> list{first.arg, base::gofmt::Arg(args)...};
  Log().Info(list, first.caller);
}
template <class... A>
void Infof(Format format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Infof(format.text, list, format.caller);
}

}  // namespace peldor::dwixruntime::log
