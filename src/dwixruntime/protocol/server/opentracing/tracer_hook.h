// The tracing hook of the JSON-RPC handler: for each call it extracts the caller's span context
// from the B3 request headers, starts a server span named service id + "." + operation id (a
// child of the caller's when there is one), and derives the call's error context from the
// request's context with the span attached. The hook is bound to one tracer and safe from any
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/http/header.h"
#include "base/http/server/server.h"
#include "base/sync/context.h"
#include "base/trace/carrier.h"
#include "base/trace/span.h"
#include "base/trace/tracer.h"
#include "dwixruntime/core/error_context.h"

namespace peldor::dwixruntime::protocol::server::opentracing {

inline constexpr std::string_view OperationDelimiter = ".";

// Ends the call's span; the handler calls it once, on every path.
using FinishFunc = std::function<void()>;

// What the hook gives a call: the finish function, the call's context (which ends with the
// request's, or when the error function is called) and the error function.
struct TracedCall {
  FinishFunc finish;
  base::Context ctx;
  core::ErrorFunc errorFunc;
};

// Starts tracing one call: (service id, operation id, the request's context, the request).
using StartTrace =
    std::function<TracedCall(std::string_view serviceId, std::string_view operationId,
                             const base::Context& requestCtx, const base::http::Request& request)>;

StartTrace NewWithTracer(std::shared_ptr<base::trace::Tracer> tracer);

// The span and the error context a call's context carries; null for a context the hook did not
// make.
std::shared_ptr<base::trace::Span> SpanFromContext(const base::Context& ctx);
std::shared_ptr<core::ErrorContext> ErrorContextFromContext(const base::Context& ctx);

// The request headers as a B3 carrier; it only reads.
class HeaderCarrier final : public base::trace::HeaderCarrier {
 public:
  explicit HeaderCarrier(const base::http::Header& header) : header_(header) {}
  void ForeachKey(const std::function<void(std::string_view, std::string_view)>& fn) const override;
  void Set(std::string_view, std::string_view) override {}
  void Del(std::string_view) override {}

 private:
  const base::http::Header& header_;
};

}  // namespace peldor::dwixruntime::protocol::server::opentracing
