// The dwix framework's own logger: every record the framework writes (constructor faults,
// conversion notes, each runtime error it creates) goes through the one process-wide Log().
// Until start-up installs the service's structured logger with SetLogger, a DefaultLogger writes
// plain lines to standard error.
//
// Operands are Go-style (base/gofmt/printf.h): the f-variants fill a format at run time, so a
// format that does not fit its operands prints Go's marks and never fails. Log() is read
// without a lock from any thread; SetLogger may be called at any time, and a logger once
// installed is never destroyed, so a record written while another thread swaps the logger is
// written by one of the two.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "base/gofmt/printf.h"

namespace peldor::dwixruntime::log {

using Args = std::span<const base::gofmt::Arg>;

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Debug(Args args) = 0;
  virtual void Debugf(std::string_view format, Args args) = 0;
  virtual void Error(Args args) = 0;
  virtual void Errorf(std::string_view format, Args args) = 0;
  virtual void Info(Args args) = 0;
  virtual void Infof(std::string_view format, Args args) = 0;
};

// No levels and no state: each record is one standard-error line after the local date and time
// ("2024/03/05 14:07:09 "). Error joins its operands with blanks, Info and Debug write them as
// Go's Sprint does, the f-variants write the filled format.
class DefaultLogger final : public Logger {
 public:
  void Debug(Args args) override;
  void Debugf(std::string_view format, Args args) override;
  void Error(Args args) override;
  void Errorf(std::string_view format, Args args) override;
  void Info(Args args) override;
  void Infof(std::string_view format, Args args) override;
};

// The logger the framework writes through.
Logger& Log();
// Replaces Log(). A null logger puts a DefaultLogger back.
void SetLogger(std::shared_ptr<Logger> logger);

template <class... A>
void Debug(const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Debug(list);
}
template <class... A>
void Debugf(std::string_view format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Debugf(format, list);
}
template <class... A>
void Error(const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Error(list);
}
template <class... A>
void Errorf(std::string_view format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Errorf(format, list);
}
template <class... A>
void Info(const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Info(list);
}
template <class... A>
void Infof(std::string_view format, const A&... args) {
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  Log().Infof(format, list);
}

}  // namespace peldor::dwixruntime::log
