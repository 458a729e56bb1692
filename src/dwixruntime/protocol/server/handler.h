// JsonRpcHandler: the HTTP handler of a dwix JSON-RPC API server. For each POST it reads the
// body with the codec, lets the request pre-processors examine and change the decoded request,
// checks the optional "dwix-service" and "dwix-operation" headers against the params, builds the
// execution context from "ctx" and the context headers, traces the call, reads the input and
// calls its provider; the method result goes back as one plain reply or, for a result stream,
// as frames flushed one by one. Every JSON-RPC reply has status 200; another method than POST
// gets 405, and a body the server could not read (Request::body_error) 500, each with a line of
// plain text.
//
// The handler is configured before it serves (options, SetTracer, AddRequestPreProcessor) and
// read without locks afterwards: many requests run through it at once, so its pre-processors
// and provider must be safe for concurrent calls. A streamed reply is written by the request's
// thread alone while the provider's producer fills the stream.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/http/server/server.h"
#include "base/json/value.h"
#include "base/sync/context.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/protocol/server/opentracing/tracer_hook.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixruntime::protocol::server {

using opentracing::FinishFunc;
using opentracing::OperationDelimiter;
using opentracing::StartTrace;

// Examines the decoded request body (numbers still as their text) before it is processed; an
// error refuses the request. It may change values inside "params"; the envelope ("jsonrpc",
// "id", "method") was read before it ran.
class RequestPreProcessor {
 public:
  virtual ~RequestPreProcessor() = default;
  virtual base::Error Process(base::json::Value& request) = 0;
};

class JsonRpcHandler {
 public:
  explicit JsonRpcHandler(std::shared_ptr<core::APIProvider> provider);

  void SetTracer(StartTrace hook) { tracer_ = std::move(hook); }
  void AddRequestPreProcessor(std::shared_ptr<RequestPreProcessor> processor) {
    requestProcessors_.push_back(std::move(processor));
  }
  // Request and reply bodies nested deeper than this are not requests (default 1000).
  void SetMaxDepth(size_t maxDepth);

  void ServeHTTP(const base::Context& ctx, const base::http::Request& request,
                 base::http::ResponseWriter& w) const;

 private:
  void processJsonRpcRequest(const base::Context& requestCtx, const base::http::Request& r,
                             const rpc::msg::JsonRpc20Request& request,
                             const base::json::Value* params, base::http::ResponseWriter& w) const;
  // Streams the results of `stream` as frames, then the terminal frame.
  void sendStream(const rpc::msg::JsonRpc20Request& request, const core::MethodResult& stream,
                  const core::ExecutionContext& execCtx, const core::ErrorFunc& errorFunc,
                  bool wireLogging, base::http::ResponseWriter& w) const;
  rpc::msg::JsonRpc20Response prepareResponseBody(const rpc::msg::JsonRpc20Request& request,
                                                  core::MethodResult result,
                                                  bool wireLogging) const;
  template <class Message>
  void sendResponse(base::http::ResponseWriter& w, const Message& message,
                    const std::shared_ptr<data::ErrorValue>& errorValue) const;
  void sendRequestError(base::http::ResponseWriter& w, rpc::msg::JsonRpc20Error error,
                        const rpc::msg::JsonRpc20Request* request) const;
  base::Error SendResponseChunk(base::http::ResponseWriter& w,
                                const rpc::msg::JsonRpc20Response& response,
                                const std::shared_ptr<data::ErrorValue>& errorValue,
                                std::string& frame) const;
  void sendTerminalFrame(base::http::ResponseWriter& w, const rpc::msg::JsonRpc20Request& request,
                         std::string& frame) const;

  std::shared_ptr<core::APIProvider> apiProvider_;
  rpc::msg::JsonRpcEncoder jsonRpcEncoder_;
  // Requests refuse a number beyond a double's range rather than read it as no value.
  rpc::msg::JsonRpcDecoder jsonRpcDecoder_{rpc::msg::kDefaultMaxDepth,
                                           rpc::msg::NumbersBeyondDouble::kRefused};
  std::vector<std::shared_ptr<RequestPreProcessor>> requestProcessors_;
  StartTrace tracer_;
  // Whether each request's input and reply are logged at debug level, secrets redacted: read
  // once, when the handler is made, from ENABLE_DWIX_PROVIDER_WIRE_LOGGING (on when it is set).
  bool wireLogging_;
};

using JsonRpcHandlerOption = std::function<void(JsonRpcHandler&)>;

// A handler over `provider` with a fresh encoder (no redaction) and decoder, the tracing hook
// over the process-wide tracer as registered now, and no pre-processors; then the options, in
// order.
std::shared_ptr<JsonRpcHandler> NewJsonRpcHandler(
    std::shared_ptr<core::APIProvider> provider,
    const std::vector<JsonRpcHandlerOption>& options = {});

// The handler as the HTTP engine takes it; the handler lives as long as the returned function.
base::http::Handler AsHTTPHandler(std::shared_ptr<const JsonRpcHandler> handler);

// Writes one frame: the body length in hexadecimal, CR LF, the body, CR LF.
base::Error writeChunk(base::http::ResponseWriter& w, std::string_view body, std::string& frame);

}  // namespace peldor::dwixruntime::protocol::server
