/*
 * Turns each server event into one printf-style call on an injected printer. Progress and shutdown
 * errors go through logf_, and the two events that end the process go through fatalf_.
 */
#include "pnet/apiserver/events.h"

#include <unistd.h>

#include <array>

#include "base/gofmt/printf.h"

namespace peldor::pnet::apiserver {
namespace {

template <class... A>
void Call(const base::stdlog::Printer& printf, std::string_view format, const A&... args) {
  // With no arguments, as for Interrupted, the pack is empty and the array has size zero, which
  // std::array allows.
  const std::array<base::gofmt::Arg, sizeof...(A)> list{base::gofmt::Arg(args)...};
  printf(format, list);
}

}  // namespace

DatedLineEvents::DatedLineEvents(std::string name, base::stdlog::Printer logf,
                                 base::stdlog::Printer fatalf)
    : name_(std::move(name)), logf_(std::move(logf)), fatalf_(std::move(fatalf)) {}

void DatedLineEvents::Serving(std::string_view scheme, std::string_view address) {
  Call(logf_, "Serving %s at %s://%s", name_, scheme, address);
}

void DatedLineEvents::Stopped(std::string_view scheme, std::string_view address) {
  Call(logf_, "Stopped serving %s at %s://%s", name_, scheme, address);
}

void DatedLineEvents::Interrupted() { Call(logf_, "Shutting down... "); }

void DatedLineEvents::AlreadyShuttingDown() { Call(logf_, "Server already shutting down"); }

void DatedLineEvents::ShutdownFailed(const base::Error& err) {
  Call(logf_, "HTTP server Shutdown: %v", err);
}

void DatedLineEvents::Fatal(const std::string& text) {
  // The text is an argument and not the format, so a percent sign in it prints as it stands. _exit
  // keeps the [[noreturn]] promise if the printer returns, and runs no atexit handlers or static
  // destructors.
  Call(fatalf_, "%s", text);
  ::_exit(1);
}

void DatedLineEvents::ListenerFailed(const base::Error& err) {
  Call(fatalf_, "%v", err);
  ::_exit(1);
}

}  // namespace peldor::pnet::apiserver
