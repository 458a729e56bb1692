// Where the tracing client writes about itself: spans it logs, spans it could not send. Kept
// apart from the service's structured logger so that base knows nothing of it; the default
// writes plain lines to standard error. Implementations must be safe from any thread.
#pragma once

#include <memory>
#include <string_view>

namespace peldor::base::trace {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Error(std::string_view msg) = 0;
  virtual void Info(std::string_view msg) = 0;
};

// One line per message on standard error: UTC date and time, then the message; errors are
// prefixed with "ERROR: ".
std::shared_ptr<Logger> StdLogger();

}  // namespace peldor::base::trace
