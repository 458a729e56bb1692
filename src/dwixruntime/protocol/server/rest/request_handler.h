// RequestHandler: the HTTP handler of one dwix operation exposed over REST. It fills the
// operation's input structure from the request's path variables (those of the route that
// matched, base/http/router), headers, query and body, builds the execution context with its
// context builders, traces the call, invokes the next provider and writes the result as the
// reply's status, headers and body. Every failure of its own is answered with the error reply of
// the response writers.
//
// A handler is configured before it serves (options, SetTracer, the builder setters) and only
// read afterwards: many requests run through it at once, so its next provider and builders must
// be safe for concurrent calls.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/http/server/server.h"
#include "base/sync/context.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/protocol/operation_metadata.h"
#include "dwixruntime/protocol/server/opentracing/tracer_hook.h"
#include "dwixruntime/protocol/server/rest/contextbuilder/context_builders.h"
#include "dwixruntime/protocol/server/rest/rest_errors.h"

namespace peldor::dwixruntime::protocol::server::rest {

using contextbuilder::ApplicationContextBuilder;
using contextbuilder::SecurityContextBuilder;

class RequestHandler {
 public:
  // Use NewRequestHandler.
  RequestHandler(std::shared_ptr<core::APIProvider> nextApiProvider, OperationMetadata opMetadata);

  void SetTracer(opentracing::StartTrace tracer) { tracer_ = std::move(tracer); }
  void SetApplicationContextBuilders(
      std::vector<std::shared_ptr<ApplicationContextBuilder>> builders) {
    appCtxBuilders_ = std::move(builders);
  }
  void SetSecurityContextBuilders(std::vector<std::shared_ptr<SecurityContextBuilder>> builders) {
    secCtxBuilders_ = std::move(builders);
  }

  // The call's contexts from the first builders that take the request (empty ones when none
  // does), new runtime data and the background context; or the builder's failure.
  std::pair<core::ExecutionContextPtr, Errors> BuildExecutionContext(
      const base::http::Request& request) const;

  void ServeHTTP(const base::Context& ctx, const base::http::Request& request,
                 base::http::ResponseWriter& w) const;

 private:
  std::shared_ptr<core::APIProvider> nextApiProvider_;
  OperationMetadata opMetadata_;
  std::vector<std::shared_ptr<ApplicationContextBuilder>> appCtxBuilders_;
  std::vector<std::shared_ptr<SecurityContextBuilder>> secCtxBuilders_;
  opentracing::StartTrace tracer_;
};

using RequestHandlerOption = std::function<void(RequestHandler&)>;

// A handler with the tracing hook over the process-wide tracer and no context builders; then the
// options, in order.
std::shared_ptr<RequestHandler> NewRequestHandler(
    std::shared_ptr<core::APIProvider> nextApiProvider, OperationMetadata opMetadata,
    const std::vector<RequestHandlerOption>& options = {});

// The handler as the engine (or a router) takes it; the handler lives as long as the function.
base::http::Handler AsHTTPHandler(std::shared_ptr<const RequestHandler> handler);

}  // namespace peldor::dwixruntime::protocol::server::rest
