/*
 * Turns the server's listener and shutdown events into records on the package's logger. Serving,
 * stopping and shutdown trouble are info records, while the two noreturn methods go through the
 * logger's Fatal. The listener messages are constant text and the URL travels in a field, so one
 * search finds a message whatever the address.
 */
#include "jsonrpc/events.h"

#include "jsonrpc/logger.h"
#include "plogger/field.h"

namespace peldor::jsonrpc {
namespace {

plogger::Field Where(std::string_view scheme, std::string_view address) {
  return plogger::String("string", std::string(scheme) + "://" + std::string(address));
}

}  // namespace

void JrpcEvents::Serving(std::string_view scheme, std::string_view address) {
  Loggers().Logger().Info("Jrpc Server Serving Peldor at ", Where(scheme, address));
}

// The two listeners have their own wording when they stop; callers search the logs for both.
void JrpcEvents::Stopped(std::string_view scheme, std::string_view address) {
  if (scheme == "https") {
    Loggers().Logger().Info("JRPC server stopped serving Peldor at ", Where(scheme, address));
    return;
  }
  Loggers().Logger().Info("Jrpc Server Stopped serving Peldor at ", Where(scheme, address));
}

void JrpcEvents::Interrupted() { Loggers().Logger().Info("Shutting down... "); }

void JrpcEvents::AlreadyShuttingDown() { Loggers().Logger().Info("Server already shutting down"); }

void JrpcEvents::ShutdownFailed(const base::Error& err) {
  Loggers().Logger().Info("HTTP server Shutdown", plogger::Err(err));
}

// Declared noreturn, so it relies on the logger's Fatal not coming back.
void JrpcEvents::Fatal(const std::string& text) { Loggers().Logger().Fatal(text); }

void JrpcEvents::ListenerFailed(const base::Error& err) {
  Loggers().Logger().Fatal("Unexpected error while starting jrpc server", plogger::Err(err));
}

}  // namespace peldor::jsonrpc
