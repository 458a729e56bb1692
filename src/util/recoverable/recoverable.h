// Panic recovery: keeps one failing piece of work from taking its thread down unnoticed.
//
// A panic (base::Panic, thrown by a broken invariant or a panic-level log record, or any other
// exception, a programming error) that leaves work wrapped by Func or Func1 is stopped there,
// logged at error level as "UNEXPECTED PANIC. Will call action()" with the stack of the point
// where it was raised, and answered by the action: OnPanicExit ends the process with status 1,
// OnPanicRecoverSilently abandons the work and lets the caller go on. Start-up picks one action
// for the process and hands it to every component; components wrap each handled item and the
// bodies of their long-lived threads, or call GenericPanicHandler from catch blocks of their own:
//
//   auto handle = recoverable::Func1<Event>([&](Event e) { Handle(e); }, config.action);
//   for (Event e : events) handle(std::move(e));
//
// Wrappers hold no state of their own: one wrapper may run in several threads at once. A wrapper
// stops only what is thrown on the thread that runs it.
#pragma once

#include <cxxabi.h>

#include <exception>
#include <functional>
#include <utility>

#include "base/errors/error.h"
#include "base/errors/panic.h"
#include "plogger/formatted_logger.h"
#include "plogger/plogger.h"

namespace peldor::util::recoverable {

// Called after a panic was stopped and logged.
using ActionOnPanic = std::function<void()>;

// Ends the process at once with exit status 1, after syncing the log; no shutdown step runs.
[[noreturn]] void OnPanicExit();
// Does nothing: the wrapped work is abandoned and the caller goes on.
void OnPanicRecoverSilently();

// The error panic raised when a wrapper is made without an action (or without work).
const base::Error& NilArgumentsError();

// An operation that runs `mayPanic` under recovery. Throws base::Panic with NilArgumentsError()
// at once, before any work, when `action` (or `mayPanic`) is empty.
std::function<void()> Func(std::function<void()> mayPanic, ActionOnPanic action);

// An operation of one argument that passes it to `mayPanic` under recovery; as Func otherwise.
template <class Arg>
std::function<void(Arg)> Func1(std::function<void(Arg)> mayPanic, ActionOnPanic action);

// Logs the panic carried by `thePanic` (as caught by `catch (...)`, std::current_exception())
// and calls `action`. A panic with an error value is logged with the field "error", any other
// value with the field "panic".
void GenericPanicHandler(std::exception_ptr thePanic, const ActionOnPanic& action);

// Replaces the package's logger pair; start-up calls it once before components start. Until then
// the process's main logger is used.
void SetLogger(plogger::Plogger logger, plogger::FormattedLogger formattedLogger);

namespace internal {
void CheckArguments(bool has_work, bool has_action);
}  // namespace internal

template <class Arg>
std::function<void(Arg)> Func1(std::function<void(Arg)> mayPanic, ActionOnPanic action) {
  internal::CheckArguments(static_cast<bool>(mayPanic), static_cast<bool>(action));
  return [mayPanic = std::move(mayPanic), action = std::move(action)](Arg arg) {
    try {
      mayPanic(std::forward<Arg>(arg));
    } catch (const abi::__forced_unwind&) {
      throw;  // thread cancellation must unwind all the way
    } catch (...) {
      GenericPanicHandler(std::current_exception(), action);
    }
  };
}

}  // namespace peldor::util::recoverable
