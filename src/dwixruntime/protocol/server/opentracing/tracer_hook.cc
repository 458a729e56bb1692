/*
 * Starts the span and the error context of a call and lets later code fetch both back from the
 * call's context. The function returned by NewWithTracer runs per call: it names the span, looks
 * for a parent in the headers, starts the span and stores it with the error context under a
 * private key. The two FromContext functions read that same key, so they work on the returned
 * context and on contexts derived from it.
 */
#include "dwixruntime/protocol/server/opentracing/tracer_hook.h"

#include <string>

#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::opentracing {
namespace {

// The span and the error context of a call, held by its context under one key: one derived
// context per call instead of one per value.
struct CallValues {
  std::shared_ptr<base::trace::Span> span;
  std::shared_ptr<core::ErrorContext> errorCtx;
};

inline constexpr base::ContextKey<CallValues> kCallKey{"dwix call span and error context"};

}  // namespace

void HeaderCarrier::ForeachKey(
    const std::function<void(std::string_view, std::string_view)>& fn) const {
  for (const auto& [name, value] : header_.Fields()) fn(name, value);
}

StartTrace NewWithTracer(std::shared_ptr<base::trace::Tracer> tracer) {
  return [tracer = std::move(tracer)](std::string_view serviceId, std::string_view operationId,
                                      const base::Context& requestCtx,
                                      const base::http::Request& request) {
    std::string name;
    name.reserve(serviceId.size() + OperationDelimiter.size() + operationId.size());
    name.append(serviceId).append(OperationDelimiter).append(operationId);

    base::trace::StartSpanOptions options;
    options.rpc_server = true;
    auto [parent, err] = tracer->Extract(HeaderCarrier(request.header));
    // Bad tracing headers do not fail the call: the span then starts without a parent.
    if (err) {
      log::Debug("Failed to extract opentracing headers");
    } else {
      options.child_of = parent;
    }
    std::shared_ptr<base::trace::Span> span = tracer->StartSpan(std::move(name), options);

    auto errorCtx = core::WithErrorContext(requestCtx);
    // Derived from the error context, not from requestCtx, so that cancelling through the error
    // function also ends the context the call runs with.
    base::Context ctx = base::WithValue(errorCtx->Context(), kCallKey, CallValues{span, errorCtx});
    return TracedCall{[span] { span->Finish(); }, std::move(ctx),
                      [errorCtx](base::Error e) { errorCtx->Cancel(std::move(e)); }};
  };
}

std::shared_ptr<base::trace::Span> SpanFromContext(const base::Context& ctx) {
  // The pointer refers to the context's own value; returning a shared_ptr copy lets the span
  // outlive the context.
  const CallValues* call = ctx.Value(kCallKey);
  return call == nullptr ? nullptr : call->span;
}

std::shared_ptr<core::ErrorContext> ErrorContextFromContext(const base::Context& ctx) {
  const CallValues* call = ctx.Value(kCallKey);
  return call == nullptr ? nullptr : call->errorCtx;
}

}  // namespace peldor::dwixruntime::protocol::server::opentracing
