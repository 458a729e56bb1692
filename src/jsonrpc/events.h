// The JSON-RPC server's own records of its listeners and its shutdown, written through the
// package's structured logger: what the shared server shape reports, in this server's words.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "pnet/apiserver/events.h"

namespace peldor::jsonrpc {

class JrpcEvents final : public pnet::apiserver::EventSink {
 public:
  void Serving(std::string_view scheme, std::string_view address) override;
  void Stopped(std::string_view scheme, std::string_view address) override;
  void Interrupted() override;
  void AlreadyShuttingDown() override;
  void ShutdownFailed(const base::Error& err) override;
  [[noreturn]] void Fatal(const std::string& text) override;
  [[noreturn]] void ListenerFailed(const base::Error& err) override;
};

}  // namespace peldor::jsonrpc
