// The plain process logger: one line per message, "YYYY/MM/DD hh:mm:ss " in local time followed
// by the text, on standard error. The API servers write their own messages (serving, stopped,
// shutting down) through it instead of the structured package loggers.
//
// Every function is safe from any number of threads; each line is written whole.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/gofmt/printf.h"

namespace peldor::base::stdlog {

// A printf-style writer in Go's format language: what the API servers' own messages go through
// (Printf below, or an API's logger).
using Printer = std::function<void(std::string_view format, std::span<const gofmt::Arg> args)>;

// Writes `text` as one dated line; a line feed is added unless the text ends with one.
void Print(std::string_view text);
// Print of the Go-style format `format` (see gofmt::Sprintf).
void Printf(std::string_view format, std::span<const gofmt::Arg> args);
// Print, then ends the process at once with status 1: no destructors, no shutdown steps.
[[noreturn]] void Fatal(std::string_view text);
[[noreturn]] void Fatalf(std::string_view format, std::span<const gofmt::Arg> args);

template <class... A>
void Printf(std::string_view format, const A&... args) {
  const std::array<gofmt::Arg, sizeof...(A)> list{gofmt::Arg(args)...};
  Printf(format, std::span<const gofmt::Arg>(list));
}

template <class... A>
[[noreturn]] void Fatalf(std::string_view format, const A&... args) {
  const std::array<gofmt::Arg, sizeof...(A)> list{gofmt::Arg(args)...};
  Fatalf(format, std::span<const gofmt::Arg>(list));
}

// Where the lines go and which clock dates them. `write` receives each whole line, line feed
// included; `clock` must outlive its use.
struct Output {
  std::function<void(std::string_view line)> write;
  Clock* clock = &SystemClock();
};

// Replaces the output (tests); returns the one it replaced. The default writes to file
// descriptor 2 with the system clock.
Output SetOutput(Output output);

}  // namespace peldor::base::stdlog
