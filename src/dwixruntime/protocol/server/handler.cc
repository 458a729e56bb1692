/*
 * Takes an HTTP request through a fixed series of stages and answers at the first one that fails.
 * ServeHTTP deals with what can be judged without the params: method, body, JSON envelope and
 * pre-processors. processJsonRpcRequest then settles the ids, the execution context, the trace and
 * the input before it calls the provider. Refusals made once the body has been read go through
 * sendRequestError, and plain results through sendResponse; both use the same encoder. A result
 * stream is drained by sendStream on the calling thread, so the context and trace made for the
 * call stay alive until its last frame.
 */
#include "dwixruntime/protocol/server/handler.h"

#include <cstdlib>
#include <tuple>
#include <utility>

#include "base/trace/tracer.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/server/copy_headers.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

namespace msg = rpc::msg;

constexpr const char* kWireLoggingVariable = "ENABLE_DWIX_PROVIDER_WIRE_LOGGING";
constexpr std::string_view kDeserializeFailed = "Error deserializing jsonrpc request";

// The params member as a string, or none.
std::optional<std::string_view> StringParam(const base::json::Value* params, std::string_view key) {
  if (params == nullptr) return std::nullopt;
  const base::json::Value* v = params->Find(key);
  // A member of another type counts as absent: {"serviceId":7} is answered as if the key were
  // missing.
  if (v == nullptr || !v->IsString()) return std::nullopt;
  // The view borrows the value's text, so the params must outlive it and stay unchanged while it
  // is in use.
  return v->text();
}

// An answer of plain text that ends the request before the body is parsed.
void sendPlainText(base::http::ResponseWriter& w, int status, std::string_view text) {
  // Headers go in before the status and the body, which they precede on the wire. "nosniff" keeps
  // a browser from treating the text as another content type.
  w.header().Set("Content-Type", "text/plain; charset=utf-8");
  w.header().Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  // The client may be gone; there is nothing else to tell it.
  std::ignore = w.Write(text);
}

// Runs the finish function once when processing ends, on every path.
class FinishOnExit {
 public:
  explicit FinishOnExit(FinishFunc finish) : finish_(std::move(finish)) {}
  ~FinishOnExit() {
    // An empty function is skipped, since calling an empty std::function would throw, and a throw
    // from a destructor ends the process.
    if (finish_) finish_();
  }
  // A copy would run the finish function a second time from its own destructor. Declaring these
  // also keeps the compiler from generating moves.
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  FinishFunc finish_;
};

}  // namespace

// The global tracer is fetched here, so replacing it later does not affect this handler. For wire
// logging only the variable's presence counts: an empty value or "0" turns it on too.
JsonRpcHandler::JsonRpcHandler(std::shared_ptr<core::APIProvider> provider)
    : apiProvider_(std::move(provider)),
      tracer_(opentracing::NewWithTracer(base::trace::GlobalTracer())),
      wireLogging_(std::getenv(kWireLoggingVariable) != nullptr) {}

// The decoder is replaced whole, so the refusal of numbers beyond a double has to be passed again
// or it would be lost. ServeHTTP takes its parse limit from this decoder as well, so both follow
// one value.
void JsonRpcHandler::SetMaxDepth(size_t maxDepth) {
  jsonRpcDecoder_ = msg::JsonRpcDecoder(maxDepth, msg::NumbersBeyondDouble::kRefused);
}

// Every check that fails sends its own reply and returns at once, so a request is not answered
// twice. Nothing in the handler is changed here; the decoded body is local to the call and is the
// one thing the pre-processors may alter.
void JsonRpcHandler::ServeHTTP(const base::Context& ctx, const base::http::Request& request,
                               base::http::ResponseWriter& w) const {
  if (request.method != "POST") {
    sendPlainText(w, 405, "Invalid request method\n");
    return;
  }
  // The engine has read the whole body within its size limit (413 beyond it), or found that it
  // cannot be read.
  if (request.body_error) {
    sendPlainText(w, 500, "Error reading request body\n");
    return;
  }
  auto [object, parseErr] = msg::DeSerializeJson(request.body, jsonRpcDecoder_.MaxDepth());
  if (parseErr) {
    log::Error(kDeserializeFailed);
    log::Error(parseErr.Text());
    // Without a decoded body there is no envelope to answer, so null is passed and the reply has
    // neither id nor version. The parser's own message goes to the log, not to the client.
    sendRequestError(
        w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, std::string(kDeserializeFailed)),
        nullptr);
    return;
  }
  // Reached by valid JSON that is no request, such as [1,2] or an object whose id is 7.5. The
  // client gets the same reply as for a syntax error.
  auto jsonRequest = msg::getJsonRpc20Request(object);
  if (!jsonRequest) {
    log::Error(kDeserializeFailed);
    sendRequestError(
        w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, std::string(kDeserializeFailed)),
        nullptr);
    return;
  }
  // Processors run in the order they were added, each seeing the changes of those before it, and
  // the first error stops the rest. The envelope is known by now, so the refusal can carry the
  // request's id; the reason itself is only logged.
  for (const auto& processor : requestProcessors_) {
    if (base::Error err = processor->Process(object)) {
      log::Error("Encountered error during preprocessing of json request");
      log::Error(err.Text());
      // Errors have no members of their own on the wire: their JSON form is an empty object.
      sendRequestError(w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, msg::RawJson{"{}"}),
                       &*jsonRequest);
      return;
    }
  }
  // A pre-processor may have added members to the body and so moved its params: find them anew.
  // Read-only from here: a mutable lookup would make the members its own and free the texts that
  // the service and operation ids point into.
  const base::json::Value* params = std::as_const(object).Find("params");
  // Params given as an array or a scalar are treated as absent, so the next step reports serviceId
  // as missing instead of looking up keys in a value that has none.
  if (params != nullptr && !params->IsObject()) params = nullptr;
  processJsonRpcRequest(ctx, request, *jsonRequest, params, w);
}

// Handles everything that depends on the params, which may be null on entry. The order shows from
// outside: ids are checked before the context is read, the trace begins once the context is
// readable, and input errors therefore fall inside the trace.
void JsonRpcHandler::processJsonRpcRequest(const base::Context& requestCtx,
                                           const base::http::Request& r,
                                           const msg::JsonRpc20Request& request,
                                           const base::json::Value* params,
                                           base::http::ResponseWriter& w) const {
  const std::optional<std::string_view> serviceId = StringParam(params, "serviceId");
  if (!serviceId) {
    return sendRequestError(
        w,
        msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_PARAMS, "params does not have key: serviceId"),
        &request);
  }
  const std::optional<std::string_view> operationId = StringParam(params, "operationId");
  if (!operationId) {
    return sendRequestError(w,
                            msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_PARAMS,
                                                   "params does not have key: operationId"),
                            &request);
  }

  // A header that is absent and one that is empty are treated alike, as not given.
  const std::string headerService = r.header.Get("dwix-service");
  const std::string headerOperation = r.header.Get("dwix-operation");
  if (!headerService.empty() && headerOperation.empty()) {
    constexpr const char* kText = "operation identifier missing in HTTP header";
    log::Error(kText);
    return sendRequestError(w, msg::NewJsonRpc20Error(msg::JSONRPC_OPERATION_ID_MISMATCH, kText),
                            &request);
  }
  if (headerService.empty() && !headerOperation.empty()) {
    constexpr const char* kText = "service identifier missing in HTTP header";
    log::Error(kText);
    return sendRequestError(w, msg::NewJsonRpc20Error(msg::JSONRPC_OPERATION_ID_MISMATCH, kText),
                            &request);
  }
  // Both headers are set or both are empty by now, so testing one is enough. Without headers the
  // params stand alone. Values are compared exactly: "SVC" does not match "svc". This refusal has
  // no detail text, unlike the two above.
  if (!headerService.empty() && (headerService != *serviceId || headerOperation != *operationId)) {
    log::Error("Mismatching operation identifier in HTTP header and payload");
    return sendRequestError(w, msg::NewJsonRpc20Error(msg::JSONRPC_OPERATION_ID_MISMATCH),
                            &request);
  }

  // params cannot be null here: StringParam finds no value in null params, and both ids were
  // found.
  const base::json::Value* ctxParam = params->Find("ctx");
  if (ctxParam == nullptr) {
    return sendRequestError(
        w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, "params does not have key: ctx"),
        &request);
  }
  auto [execCtx, ctxErr] = msg::DeSerializeExecutionContext(*ctxParam);
  if (ctxErr) {
    return sendRequestError(w,
                            msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST,
                                                   "error de-serializing execution context"),
                            &request);
  }

  // Refusals above this line leave no trace; from here on every call has one, even if its input
  // turns out to be missing or unreadable.
  opentracing::TracedCall traced = tracer_(*serviceId, *operationId, requestCtx, r);
  // Declared after execCtx and traced, so it is destroyed before them, and the trace is finished
  // while both still exist. It covers each return below, including the one after a whole stream
  // has been sent.
  FinishOnExit finish(std::move(traced.finish));
  // The provider and the wait in sendStream both work with this context, so the end of the traced
  // context reaches both.
  execCtx->WithContext(std::move(traced.ctx));

  // Must come before the lookup of opId, which a request may supply in a header instead of in the
  // body.
  CopyHeadersToContexts(*execCtx, r);
  if (auto opId = execCtx->ApplicationContext()->GetProperty("opId")) {
    log::Debugf("Processing operation with opId %s", *opId);
  } else {
    log::Debug("opId was not present for the request");
  }

  const base::json::Value* inputParam = params->Find("input");
  if (inputParam == nullptr) {
    return sendRequestError(
        w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, "params does not have key: input"),
        &request);
  }
  auto [input, inputErr] = jsonRpcDecoder_.GetDataValue(*inputParam);
  // Tested before the general case below, which would answer with another code and no location.
  // The decoder knows the place only within the input, so the prefix completes it: /STRUCTURE/s/d
  // becomes /params/input/STRUCTURE/s/d.
  if (inputErr.As<msg::numberOutOfRange>() != nullptr) {
    // A number beyond a double's range: read as none, it would silently unset an input the
    // caller did send.
    return sendRequestError(w,
                            msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_PARAMS,
                                                   msg::AtPath(inputErr, "/params/input").Text()),
                            &request);
  }
  if (inputErr) {
    return sendRequestError(
        w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, inputErr.Text()), &request);
  }

  const bool wireLogging = wireLogging_;
  if (wireLogging) {
    // The flag asks for secrets to be redacted in the text, which is used for the log alone; the
    // provider gets the input itself. An input that cannot be written as text is refused here,
    // before the provider is called.
    auto [text, err] = msg::dispatcher(input, true);
    if (err) {
      return sendRequestError(w, msg::NewJsonRpc20Error(msg::JSONRPC_INVALID_REQUEST, err.Text()),
                              &request);
    }
    log::Debugf("Handling new request with input %+v", text);
  }

  core::MethodResult result = apiProvider_->Invoke(*serviceId, *operationId, input, execCtx);
  if (!result.IsResponseStream()) {
    // Taken in a statement of its own because the next one moves the result away. Function
    // arguments are evaluated in no fixed order, so reading the error there could find a result
    // already emptied.
    std::shared_ptr<data::ErrorValue> errorValue = result.Error();
    return sendResponse(w, prepareResponseBody(request, std::move(result), wireLogging),
                        errorValue);
  }
  sendStream(request, result, *execCtx, traced.errorFunc, wireLogging, w);
}

// The reply can end in four ways. A closed channel, or a result that is an error, leads to the
// terminal frame; a canceled context, or a frame that cannot be sent, does not. A client can thus
// tell a finished stream from one that was cut off.
void JsonRpcHandler::sendStream(const msg::JsonRpc20Request& request,
                                const core::MethodResult& stream,
                                const core::ExecutionContext& execCtx,
                                const core::ErrorFunc& errorFunc, bool wireLogging,
                                base::http::ResponseWriter& w) const {
  // Set before the first frame, since the headers leave with it.
  w.header().Set("Content-Type", msg::StreamContentType);
  const base::Chan<core::MethodResult>& results = *stream.ResponseStream();
  std::string frame;  // reused for every frame of the reply
  for (;;) {
    // Blocks until a result arrives, the channel is closed or the call's context ends.
    base::RecvResult<core::MethodResult> next = results.Recv(execCtx.Context());
    if (next.status == base::RecvStatus::kCanceled) return;  // the call ended: no terminal frame
    if (next.status == base::RecvStatus::kClosed) break;
    std::shared_ptr<data::ErrorValue> errorValue = next.item->Error();
    const msg::JsonRpc20Response response =
        prepareResponseBody(request, std::move(*next.item), wireLogging);
    if (base::Error err = SendResponseChunk(w, response, errorValue, frame)) {
      log::Errorf("Sending stream response failed with: %v", err.Text());
      // Passes the failure to the call's context, which lets the producer stop instead of filling
      // a stream that is no longer read.
      errorFunc(err);
      return;
    }
    // An error is the last result of a stream; anything queued behind it is not read.
    if (errorValue != nullptr) break;
  }
  sendTerminalFrame(w, request, frame);
}

msg::JsonRpc20Response JsonRpcHandler::prepareResponseBody(const msg::JsonRpc20Request& request,
                                                           core::MethodResult result,
                                                           bool wireLogging) const {
  if (wireLogging) {
    // The text is made before the result is moved into the response. If it cannot be made, the
    // error is logged in its place and the reply still goes out, whereas the same failure on an
    // input refuses the call.
    auto [text, err] = msg::dispatcher(result, true);
    log::Debugf("Sending response with output %+v", err ? err.Text() : text);
  }
  return msg::JsonRpc20Response(request.Version(), request.Id(), std::move(result), std::nullopt);
}

// Serves both method results and request errors, which differ only in the message type. It can be
// defined here because it is private and used in this source file alone.
template <class Message>
void JsonRpcHandler::sendResponse(base::http::ResponseWriter& w, const Message& message,
                                  const std::shared_ptr<data::ErrorValue>& errorValue) const {
  auto [body, err] = jsonRpcEncoder_.Encode(message);
  if (err) {
    log::Errorf("Error serializing jsonrpc response: %v", err.Text());
    // A reply that cannot be encoded, for example an error value holding NaN, is sent with status
    // 200 and an empty body, so no half-written JSON goes out.
    body.clear();
  }
  w.header().Set("Content-Type", msg::JsonContentType);
  // Marks an error returned by the provider. Refusals by the handler itself pass null and leave
  // the header out.
  if (errorValue != nullptr) w.header().Set("dwix-error", errorValue->Name());
  w.WriteHeader(200);
  if (base::Error writeErr = w.Write(body)) {
    log::Errorf("Error writing jsonrpc response: %v", writeErr.Text());
  }
}

// request is null when no envelope could be read; otherwise it is copied into the reply, which
// then carries the caller's id and version.
void JsonRpcHandler::sendRequestError(base::http::ResponseWriter& w, msg::JsonRpc20Error error,
                                      const msg::JsonRpc20Request* request) const {
  const msg::JsonRpcRequestError requestError(
      std::move(error), request == nullptr ? std::nullopt : std::optional(*request));
  sendResponse(w, requestError, nullptr);
}

base::Error JsonRpcHandler::SendResponseChunk(base::http::ResponseWriter& w,
                                              const msg::JsonRpc20Response& response,
                                              const std::shared_ptr<data::ErrorValue>& errorValue,
                                              std::string& frame) const {
  auto [body, err] = jsonRpcEncoder_.Encode(response);
  // Nothing has been written at this point, so an encoding failure leaves no broken frame behind.
  if (err) return err;
  // Reaches the client only if the first result is the error; after that the headers have already
  // been sent.
  if (errorValue != nullptr) w.header().Set("dwix-error", errorValue->Name());
  if (base::Error writeErr = writeChunk(w, body, frame)) return writeErr;
  // Pushes the frame out now, so the client has it before the next result is awaited.
  return w.Flush();
}

// Ends a stream with a frame whose result is an empty object. It is sent after an error frame and
// for a stream without results too, so a complete reply holds at least one frame.
void JsonRpcHandler::sendTerminalFrame(base::http::ResponseWriter& w,
                                       const msg::JsonRpc20Request& request,
                                       std::string& frame) const {
  log::Debug("Sending terminal frame");
  if (base::Error err =
          writeChunk(w, msg::TerminalFrameBody(request.Version(), request.Id()), frame)) {
    log::Errorf("Sending terminal frame failed with: %v", err.Text());
  }
  // The stream has ended; a client that went away has nothing more to get.
  std::ignore = w.Flush();
}

base::Error writeChunk(base::http::ResponseWriter& w, std::string_view body, std::string& frame) {
  // Clearing keeps the capacity, so later frames can reuse the memory. body must not point into
  // frame, as it would be lost here. For a body of 16 bytes the length line reads 10.
  frame.clear();
  msg::AppendFrame(frame, body);
  return w.Write(frame);
}

std::shared_ptr<JsonRpcHandler> NewJsonRpcHandler(
    std::shared_ptr<core::APIProvider> provider, const std::vector<JsonRpcHandlerOption>& options) {
  auto handler = std::make_shared<JsonRpcHandler>(std::move(provider));
  // Options run before the handler is shared with anyone, so they may change it without locks. A
  // later option overrides an earlier one that sets the same thing.
  for (const JsonRpcHandlerOption& option : options) option(*handler);
  return handler;
}

base::http::Handler AsHTTPHandler(std::shared_ptr<const JsonRpcHandler> handler) {
  return [handler = std::move(handler)](const base::Context& ctx, const base::http::Request& r,
                                        base::http::ResponseWriter& w) {
    handler->ServeHTTP(ctx, r, w);
  };
}

}  // namespace peldor::dwixruntime::protocol::server
