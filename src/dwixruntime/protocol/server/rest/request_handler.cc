/*
 * Serves one operation per handler as a fixed sequence of steps, where the first step that fails
 * writes the error reply and ends the request. Input is read before contexts are built, and
 * contexts before the trace starts, so a malformed request reaches neither a builder nor the
 * provider. After the call, the result's headers, status and body are worked out in full before
 * the status is written. The configured members are only read while serving, and the state of a
 * request lives in local variables.
 */
#include "dwixruntime/protocol/server/rest/request_handler.h"

#include <string>

#include "base/http/router/router.h"
#include "base/trace/tracer.h"
#include "dwixruntime/core/application_context.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/server/rest/body_reader.h"
#include "dwixruntime/protocol/server/rest/param_reader.h"
#include "dwixruntime/protocol/server/rest/response_writer.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

// The errors as Go's %v writes a list of them: "[first second]".
std::string ErrorsText(const Errors& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ' ';
    out += errors[i].Text();
  }
  return out + "]";
}

// Wraps the failure's text as the "err" argument of one message. Failures of application context
// builders use the same message id as those of security context builders.
Errors ContextError(const base::Error& err) {
  return {l10n::NewRuntimeError("dwix.security.rest.context.error", {{"err", err.Text()}})};
}

// Runs the trace's finish function when the request ends, on every path.
class FinishOnExit {
 public:
  explicit FinishOnExit(opentracing::FinishFunc finish) : finish_(std::move(finish)) {}
  ~FinishOnExit() {
    if (finish_) finish_();
  }
  // A copy would call the finish function a second time for the same trace.
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  opentracing::FinishFunc finish_;
};

}  // namespace

// The global tracer is fetched once, when the handler is built, not at each request.
RequestHandler::RequestHandler(std::shared_ptr<core::APIProvider> nextApiProvider,
                               OperationMetadata opMetadata)
    : nextApiProvider_(std::move(nextApiProvider)),
      opMetadata_(std::move(opMetadata)),
      tracer_(opentracing::NewWithTracer(base::trace::GlobalTracer())) {}

std::shared_ptr<RequestHandler> NewRequestHandler(
    std::shared_ptr<core::APIProvider> nextApiProvider, OperationMetadata opMetadata,
    const std::vector<RequestHandlerOption>& options) {
  auto handler =
      std::make_shared<RequestHandler>(std::move(nextApiProvider), std::move(opMetadata));
  // Options run on the finished handler, so one that sets the tracer replaces the default, and of
  // two that set the same thing the later wins.
  for (const auto& option : options) option(*handler);
  return handler;
}

std::pair<core::ExecutionContextPtr, Errors> RequestHandler::BuildExecutionContext(
    const base::http::Request& request) const {
  std::shared_ptr<core::ApplicationContext> appCtx;
  // The first builder that accepts the request decides alone: its failure ends the request and
  // later builders are not tried. If it succeeds with a null context, the empty default below is
  // used.
  for (const auto& builder : appCtxBuilders_) {
    if (!builder->CanHandle(request)) continue;
    auto [built, err] = builder->BuildApplicationContext(request);
    if (err) return {nullptr, ContextError(err)};
    appCtx = std::move(built);
    break;
  }
  if (appCtx == nullptr) appCtx = core::NewApplicationContext();

  std::shared_ptr<core::SecurityContext> secCtx;
  // Reached only when the application context is ready, so a failure there means no security
  // builder is asked.
  for (const auto& builder : secCtxBuilders_) {
    if (!builder->CanHandle(request)) continue;
    auto [built, err] = builder->BuildSecurityContext(request);
    if (err) return {nullptr, ContextError(err)};
    secCtx = std::move(built);
    break;
  }
  if (secCtx == nullptr) {
    log::Debug("No security context builder can handle the request");
    secCtx = core::NewSecurityContextImpl();
  }
  // The background context is a placeholder that ServeHTTP replaces with the traced one before it
  // invokes the provider.
  return {std::make_shared<core::ExecutionContext>(std::move(appCtx), std::move(secCtx),
                                                   core::NewRuntimeData({}, {}),
                                                   base::Context::Background()),
          {}};
}

void RequestHandler::ServeHTTP(const base::Context& ctx, const base::http::Request& request,
                               base::http::ResponseWriter& w) const {
  const core::MethodIdentifier& id = opMetadata_.MethodDefinition()->Identifier();
  const std::string& serviceId = id.InterfaceIdentifier().Name();
  const std::string& operation = id.Name();
  const OperationRestMetadata& rest = opMetadata_.RestMetadata();
  const base::http::PathVariables& vars = base::http::RouteVariables(ctx);
  // Only a path variable named exactly "id" is logged, and it follows the operation without a
  // separator: "delete" with id 7 logs as "delete7".
  auto idVar = vars.find("id");
  log::Debug("Calling ", serviceId, ".", operation, idVar != vars.end() ? idVar->second : "");

  auto input = std::make_shared<data::StructValue>("operation-input");
  // Logs and answers the errors, then returns true. The caller must return at once, because the
  // reply has already been written.
  auto failed = [&](std::string_view format, const Errors& errors) {
    if (errors.empty()) return false;
    log::Errorf(format, ErrorsText(errors));
    returnError(errors, w);
    return true;
  };
  // The short-circuit keeps the order path, headers, query: a later parser does not run after an
  // earlier one failed, so one reply is written.
  if (failed("Error while processing path params: %s",
             ParsePathParams(request, vars, *input, rest)) ||
      failed("Error while processing header params: %s",
             ParseHeaderParams(request, *input, rest)) ||
      failed("Error while processing query params: %s", ParseQueryParams(request, *input, rest))) {
    return;
  }
  // With a body parameter name the body goes to that one field; without one, ParseBodyFieldParams
  // reads it against the mapping.
  if (!rest.BodyParamActualName().empty()) {
    if (failed("Error while processing body params: %s",
               ParseBodyParams(request, rest.BodyParamActualName(), *input, rest))) {
      return;
    }
  } else if (failed("Error: %s", ParseBodyFieldParams(request, *input, rest))) {
    return;
  }
  auto [execCtx, ctxErrors] = BuildExecutionContext(request);
  if (!ctxErrors.empty()) {
    log::Error("Error while creation of execution context", ErrorsText(ctxErrors));
    returnError(ctxErrors, w);
    return;
  }

  opentracing::TracedCall traced = tracer_(serviceId, operation, ctx, request);
  // Declared before the call so that every return below, as well as an exception, still finishes
  // the trace.
  FinishOnExit finish(std::move(traced.finish));
  execCtx->WithContext(std::move(traced.ctx));

  core::MethodResult result = nextApiProvider_->Invoke(serviceId, operation, input, execCtx);

  if (Errors errors = SetResponseHeader(result, rest.ResultHeadersNameMap(),
                                        rest.ErrorHeadersNameMap(), w.header());
      !errors.empty()) {
    log::Debug(" header errs : ", ErrorsText(errors));
    returnError(errors, w);
    return;
  }
  // Computed before anything is sent, as is the body, so a failure can still be answered with its
  // own status.
  ResponseStatus status = CreateResponseStatus(result, rest);
  if (!status.errors.empty()) {
    log::Debug(" Failure :: statusCode, status: ", status.status, status.text);
    returnError(status.errors, w);
    return;
  }
  ResponseBody body = CreateResponseBody(result, rest);
  if (!body.errors.empty()) {
    log::Debug(" response body errs : ", ErrorsText(body.errors));
    returnError(body.errors, w);
    return;
  }
  w.WriteHeader(status.status);
  // The status is already written by now, so a failed write, for instance to a client that has
  // left, can only be logged.
  if (base::Error err = w.Write(body.body)) log::Debugf("Error writing rest response: %v", err);
}

base::http::Handler AsHTTPHandler(std::shared_ptr<const RequestHandler> handler) {
  return [handler = std::move(handler)](
             const base::Context& ctx, const base::http::Request& request,
             base::http::ResponseWriter& w) { handler->ServeHTTP(ctx, request, w); };
}

}  // namespace peldor::dwixruntime::protocol::server::rest
