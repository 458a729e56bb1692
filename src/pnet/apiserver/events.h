// What an API server says about its listeners and its shutdown. The server shape (server.h)
// reports each event to a sink; each server writes its own texts: the two REST servers through
// DatedLineEvents, the JSON-RPC server through its structured records.
//
// The shape calls a sink from its own tasks (the signal task, the shutdown tasks) as well as from
// Serve; a sink must be safe for that.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/stdlog/stdlog.h"

namespace peldor::pnet::apiserver {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // A listener serves: `scheme` is "unix", "http" or "https"; `address` the socket path or the
  // bound "host:port" ("[::1]:8080" for an IPv6 host).
  virtual void Serving(std::string_view scheme, std::string_view address) = 0;
  // That listener has stopped (after the graceful shutdown of its server).
  virtual void Stopped(std::string_view scheme, std::string_view address) = 0;
  // The first SIGINT or SIGTERM: the shutdown begins.
  virtual void Interrupted() = 0;
  // Every later one.
  virtual void AlreadyShuttingDown() = 0;
  // A listener did not stop cleanly within the grace period (or failed to stop otherwise).
  virtual void ShutdownFailed(const base::Error& err) = 0;
  // A state the server cannot serve in (https without a certificate): writes `text` and ends
  // the process with status 1.
  [[noreturn]] virtual void Fatal(const std::string& text) = 0;
  // A listener stopped serving for another reason than the shutdown (its socket can accept no
  // more): writes the server's record of it with `err` and ends the process with status 1.
  [[noreturn]] virtual void ListenerFailed(const base::Error& err) = 0;
};

// The REST servers' own lines, for the served name `name` ("peldor", "oap peldor"):
//   "Serving <name> at <scheme>://<address>", "Stopped serving <name> at <scheme>://<address>",
//   "Shutting down... " (with its trailing blank), "Server already shutting down",
//   "HTTP server Shutdown: <error>",
// each written through `logf`; Fatal writes its text, and ListenerFailed the error's, through
// `fatalf`, which must end the process (when it returns, the process ends with status 1 all the
// same).
class DatedLineEvents final : public EventSink {
 public:
  DatedLineEvents(std::string name, base::stdlog::Printer logf, base::stdlog::Printer fatalf);

  void Serving(std::string_view scheme, std::string_view address) override;
  void Stopped(std::string_view scheme, std::string_view address) override;
  void Interrupted() override;
  void AlreadyShuttingDown() override;
  void ShutdownFailed(const base::Error& err) override;
  [[noreturn]] void Fatal(const std::string& text) override;
  [[noreturn]] void ListenerFailed(const base::Error& err) override;

 private:
  std::string name_;
  base::stdlog::Printer logf_;
  base::stdlog::Printer fatalf_;
};

}  // namespace peldor::pnet::apiserver
