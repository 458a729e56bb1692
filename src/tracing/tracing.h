// The process's distributed tracer. Start-up creates it once with NewJaegerTracer (which also
// installs it as base::trace::GlobalTracer()) and closes it at shutdown; request handlers turn
// incoming requests into server spans with CreateSpanFromHTTPRequest.
//
// By run-time environment:
//   "OrlakAgentPlatform": half of the traces are sampled; spans go to the tracing agent on the
//                         host of GW_BASE_URL, port 5483;
//   empty or blank:       every trace is sampled; spans go to the agent at AgentHostPort;
//   anything else:        the tracing client's default sampling (one trace in a thousand);
//                         spans go to the agent at AgentHostPort.
// Spans travel over UDP in datagrams of at most 65,000 bytes; every span sent is also written
// as a line by the client logger (standard error by default). Contexts travel in B3 headers.
//
// The TraceHelper is shared by every request-handling thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/trace/carrier.h"
#include "base/trace/logger.h"
#include "base/trace/span.h"

namespace peldor::tracing {

// What CreateSpanFromHTTPRequest needs of an incoming request. `Header` must outlive the view;
// the call rewrites its B3 headers.
struct HTTPRequest {
  std::string Method;
  std::string URL;
  base::trace::HeaderCarrier& Header;
};

class TraceHelper {
 public:
  virtual ~TraceHelper() = default;
  // Sends the buffered spans and stops the reporter; spans finished later are dropped.
  virtual void Close() = 0;
  // A started span named `operationName`: a child of the request's B3 context, or the root of
  // a new trace when the request carries none (or an unreadable one). It is tagged
  // "http.method", "http.url" and "span.kind" "server", and its context replaces the request's
  // B3 headers. The caller adds its tags and finishes it.
  virtual std::shared_ptr<base::trace::Span> CreateSpanFromHTTPRequest(
      HTTPRequest& r, std::string_view operationName) = 0;
};

struct Settings {
  // Where spans go outside the agent environment.
  std::string AgentHostPort = "localhost:6831";
  // The agent's port on the gateway host in the agent environment.
  std::string AgentPortInAgentEnv = "5483";
  // The gateway's base URL in the agent environment; when absent, GW_BASE_URL is read.
  std::optional<std::string> GwBaseURL;
  // The tracing client's own logger: one line per span sent, and failures to send.
  std::shared_ptr<base::trace::Logger> ClientLogger = base::trace::StdLogger();
  base::Clock* Clock = &base::SystemClock();  // must outlive the tracer
};

// An error when the gateway URL is not a URL (agent environment) or the agent's address cannot
// be resolved.
base::Result<std::shared_ptr<TraceHelper>> NewJaegerTracer(std::string_view serviceName,
                                                           std::string_view runtimeEnv,
                                                           const Settings& settings = {});

}  // namespace peldor::tracing
