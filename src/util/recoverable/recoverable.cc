#include "util/recoverable/recoverable.h"

#include <unistd.h>

#include <cstdio>
#include <tuple>
#include <vector>

#include "base/errors/stack.h"
#include "plogger/field.h"
#include "plogger/package_loggers.h"

namespace peldor::util::recoverable {
namespace {

constexpr const char* kPanicMessage = "UNEXPECTED PANIC. Will call action()";

plogger::PackageLoggers& Loggers() {
  static plogger::PackageLoggers* const loggers = new plogger::PackageLoggers();
  return *loggers;
}

plogger::Plogger Logger() { return Loggers().Logger(); }

}  // namespace

void OnPanicExit() {
  // The process is ending: there is nowhere left to report a failed flush.
  std::ignore = Logger().Sync();
  std::fflush(nullptr);
  ::_exit(1);
}

void OnPanicRecoverSilently() {}

const base::Error& NilArgumentsError() {
  static const base::Error* const err = new base::Error(
      base::Error::New("Error: Arguments cannot be nil, interface implementations cannot be nil"));
  return *err;
}

void internal::CheckArguments(bool has_work, bool has_action) {
  if (!has_work || !has_action) throw base::Panic(NilArgumentsError());
}

std::function<void()> Func(std::function<void()> mayPanic, ActionOnPanic action) {
  internal::CheckArguments(static_cast<bool>(mayPanic), static_cast<bool>(action));
  return [mayPanic = std::move(mayPanic), action = std::move(action)] {
    try {
      mayPanic();
    } catch (const abi::__forced_unwind&) {
      throw;  // thread cancellation must unwind all the way
    } catch (...) {
      GenericPanicHandler(std::current_exception(), action);
    }
  };
}

void GenericPanicHandler(std::exception_ptr thePanic, const ActionOnPanic& action) {
  std::vector<plogger::Field> fields;
  // Only base::Panic knows where it was raised; for anything else the handler's own stack is the
  // closest there is, since the raising frames are already unwound.
  base::StackTrace stack;
  if (!thePanic) {
    fields.push_back(plogger::Any("panic", "null"));
  } else {
    try {
      std::rethrow_exception(thePanic);
    } catch (const base::Panic& p) {
      fields.push_back(p.Err() ? plogger::Err(p.Err()) : plogger::String("panic", p.Text()));
      stack = p.Stack();
    } catch (const std::exception& e) {
      fields.push_back(plogger::Err(base::Error::New(e.what())));
    } catch (...) {
      fields.push_back(plogger::String("panic", "exception of unknown type"));
    }
  }
  if (stack.Empty()) stack = base::StackTrace::Capture();
  Logger().LogWithStack(plogger::Level::Error, kPanicMessage, stack, fields);
  if (action) action();
}

void SetLogger(plogger::Plogger logger, plogger::FormattedLogger formattedLogger) {
  Loggers().Set(std::move(logger), std::move(formattedLogger));
}

}  // namespace peldor::util::recoverable
