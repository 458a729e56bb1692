/*
 * Runs one dwix call as a single HTTP exchange: it reads from the context whether streaming is
 * wanted, builds the request, lets the transport send it, then offers the reply to the response
 * handlers in turn until one takes it. A failure in building, sending or reading becomes an error
 * result. A streaming call gets a stream even when the reply is plain or the call fails. The
 * handlers are shared by all calls, so they are to be configured before the first one.
 */
#include "dwixruntime/protocol/client/json_rpc_http_protocol.h"

#include <utility>

#include "base/errors/panic.h"
#include "base/http/client/body_reader.h"
#include "dwixruntime/protocol/client/request_builder.h"
#include "dwixruntime/protocol/client/response_error.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

namespace msg = server::rpc::msg;

std::string JoinValues(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

}  // namespace

JsonRpcHttpProtocol::JsonRpcHttpProtocol(Connector& connector)
    : connector_(connector),
      regularHandler_(std::make_shared<RegularResponseHandler>(jsonRpcDecoder_)),
      streamingAcceptHeader_(msg::StreamContentType) {
  // Order matters, since handleResponse stops at the first handler that takes the reply. The last
  // entry is the same object as regularHandler_, so a cap set through that member also holds for
  // the handler in this list.
  responseHandlers_ = {
      std::make_shared<ChunkedResponseHandler>(
          std::make_shared<JsonChunkDeserializer>(jsonRpcDecoder_)),
      std::make_shared<CleanJsonChunkedResponseHandler>(
          std::make_shared<JsonChunkDeserializer>(cleanJsonDecoder_)),
      regularHandler_,
  };
}

std::shared_ptr<JsonRpcHttpProtocol> NewJsonRpcHttpProtocol(Connector& connector) {
  return std::make_shared<JsonRpcHttpProtocol>(connector);
}

void JsonRpcHttpProtocol::SetClientChunkDeserializer(
    const std::shared_ptr<ClientChunkDeserializer>& deserializer) {
  for (const auto& handler : responseHandlers_) {
    // The plain handler fails this cast and is left alone.
    if (auto* chunked = dynamic_cast<ClientChunkedResponseHandler*>(handler.get())) {
      chunked->SetClientChunkDeserializer(deserializer);
    }
  }
}

core::ExecutionContextPtr JsonRpcHttpProtocol::NewExecutionContext() const {
  return connector_.NewExecutionContext();
}

bool IsStreamingCall(const core::ExecutionContext& ctx) {
  auto [metadata, err] = ctx.ConnectionMetadata(core::StreamingResponseKey);
  // The type is compared before the cast, so metadata of another type counts as not streaming
  // instead of being read as a bool.
  return !err && metadata.type() == base::reflect::TypeOf<bool>() &&
         *static_cast<const bool*>(metadata.value());
}

core::MethodResult JsonRpcHttpProtocol::Invoke(std::string_view serviceId,
                                               std::string_view operationId,
                                               const data::DataValuePtr& input,
                                               const core::ExecutionContextPtr& ctx) {
  if (ctx == nullptr) throw base::Panic("execution context can't be nil");
  const bool streaming = IsStreamingCall(*ctx);
  core::MethodResult result = invoke(serviceId, operationId, input, ctx, streaming);
  // Errors are wrapped too: a streaming call answered with text/plain gets a stream holding the
  // one unknownContentType error.
  if (streaming && !result.IsResponseStream()) return SingleResultStream(std::move(result));
  return result;
}

core::MethodResult JsonRpcHttpProtocol::invoke(std::string_view serviceId,
                                               std::string_view operationId,
                                               const data::DataValuePtr& input,
                                               const core::ExecutionContextPtr& ctx,
                                               bool streaming) {
  // Kept in a local because CallDescription holds only a view of it, which must stay valid while
  // the request is built.
  const std::string address = connector_.Address();
  auto [request, buildErr] = BuildHttpRequest(
      {address, serviceId, operationId, streaming, streamingAcceptHeader_}, input, ctx);
  if (buildErr) {
    return ErrorResult(NewResponseError(bindings::INVALID_REQUEST_ERROR_DEF(),
                                        "dwix.protocol.client.request.error",
                                        {{"errMsg", buildErr.Text()}}));
  }
  auto [response, sendErr] = transport_.Execute(ctx, std::move(request));
  if (sendErr) return ErrorResult(TransportFailure(sendErr));
  return handleResponse(ctx->Context(), response);
}

core::MethodResult JsonRpcHttpProtocol::handleResponse(const base::Context& ctx,
                                                       base::http::StreamedResponse& response) {
  const std::vector<std::string> contentTypes = response.header.Values("Content-Type");
  if (contentTypes.empty()) {
    // No handler will get to read this body, so it is closed here.
    response.body.Close();
    return ErrorResult(NewResponseError(bindings::INTERNAL_SERVER_ERROR_DEF(),
                                        "dwix.protocol.client.response.error.missingContentType"));
  }
  for (const auto& handler : responseHandlers_) {
    auto handled = handler->HandleResponse(ctx, response);
    // An empty answer means the handler does not take this reply. One that takes it ends the
    // search, even if it then reports an error.
    if (!handled) continue;
    if (handled->err) return ErrorResult(NewResponseHandlingError(handled->err.Text()));
    return std::move(handled->value);
  }
  response.body.Close();
  return ErrorResult(NewResponseError(bindings::INTERNAL_SERVER_ERROR_DEF(),
                                      "dwix.protocol.client.response.error.unknownContentType",
                                      {{"contentType", JoinValues(contentTypes)}}));
}

}  // namespace peldor::dwixruntime::protocol::client
