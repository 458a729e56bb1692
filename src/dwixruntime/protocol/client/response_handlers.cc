/*
 * Turns an HTTP reply into a method result, or declines it by returning nullopt when the
 * Content-Type does not match. A plain reply is read whole, parsed and decoded at once. A chunked
 * reply is only wrapped: BodyChunkQueue pulls one frame per Next() while the chunk deserializer
 * consumes it. Queue and deserializer share one cancellable context, and the queue reports a
 * failed read through it, because Next() itself can only say that there are no more frames.
 */
#include "dwixruntime/protocol/client/response_handlers.h"

#include <array>
#include <string>
#include <utility>

#include "base/http/client/body_reader.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/client/dwix_chunk_reader.h"
#include "dwixruntime/protocol/client/response_error.h"
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

namespace msg = server::rpc::msg;

bool Takes(const base::http::StreamedResponse& response, std::string_view contentType) {
  return msg::StringSliceContains(response.header.Values("Content-Type"), contentType);
}

// The frames of a stream body, read as the deserializer asks for them; the body is closed when
// the queue goes.
class BodyChunkQueue final : public ChunkQueue {
 public:
  BodyChunkQueue(const base::http::StreamedResponse& response, StreamContext streamCtx)
      : body_(response), reader_(body_), streamCtx_(std::move(streamCtx)) {}

  std::optional<std::string> Next() override {
    // Once ended, the queue stays ended: the body is not read again after an error or a
    // cancellation.
    if (ended_) return std::nullopt;
    // Checked before each read, so a frame still waiting in the body is not handed out after the
    // call was cancelled.
    if (streamCtx_.ctx.IsDone()) {
      log::Info("Client canceled request");
      return end();
    }
    auto [frame, err] = reader_.ReadChunk();
    if (!err) return std::move(frame);
    // End of body and cancellation end the queue without a cause from here. Other read failures
    // cancel the shared context with a response error, which tells a broken stream from one that
    // ran out.
    if (!err.Is(base::io::Eof()) && !err.Is(base::Canceled)) {
      streamCtx_.cancel(NewResponseHandlingError(err.Text()));
    }
    return end();
  }

 private:
  std::optional<std::string> end() {
    ended_ = true;
    return std::nullopt;
  }

  // Must stay declared before reader_, which is constructed from it; members are initialized in
  // declaration order.
  base::http::BodyReader body_;
  DwixChunkReader reader_;
  StreamContext streamCtx_;
  bool ended_ = false;
};

}  // namespace

std::optional<base::Result<core::MethodResult>> RegularResponseHandler::HandleResponse(
    const base::Context&, base::http::StreamedResponse& response) {
  if (!Takes(response, msg::JsonContentType)) return std::nullopt;
  std::string body;
  {
    // The inner block ends the reader's life before the collected body is parsed.
    base::http::BodyReader reader(response);
    std::array<char, 16384> piece{};
    for (;;) {
      auto [n, err] = reader.Read(piece);
      // Appended before err is looked at, so bytes that arrive together with an end or an error
      // are counted and kept.
      body.append(piece.data(), n);
      // Checked after each piece, so memory use passes the cap by 16384 bytes at most. With a cap
      // of 10, a body of 10 bytes passes and one of 11 fails.
      if (maxResponseBytes_ > 0 && static_cast<int64_t>(body.size()) > maxResponseBytes_) {
        return base::Result<core::MethodResult>{
            {},
            base::Error::New("reply body is larger than " + std::to_string(maxResponseBytes_) +
                             " bytes")};
      }
      if (err.Is(base::io::Eof())) break;
      if (err) return base::Result<core::MethodResult>{{}, err};
    }
  }
  auto reply = msg::DeSerializeResponse(body);
  if (!reply) {
    // A body that does not parse gives a method result holding an error value, while a failed read
    // above gives the handler's own error.
    return base::Result<core::MethodResult>{
        ErrorResult(NewResponseHandlingError(reply.error().Message())), {}};
  }
  // Null when the reply holds no result value. An object result is decoded as it is, and without a
  // result the reply's error is decoded by the same decoder. Anything else, such as the result [],
  // is an invalid response.
  const auto* result = std::get_if<base::json::Value>(&reply->ResultValue());
  const base::json::Value* methodResult = nullptr;
  if (result != nullptr && result->IsObject()) {
    methodResult = result;
  } else if (result == nullptr && reply->Error() != nullptr) {
    methodResult = reply->Error();
  } else {
    return base::Result<core::MethodResult>{
        {},
        NewResponseError(bindings::INTERNAL_SERVER_ERROR_DEF(),
                         "dwix.protocol.client.response.error.invalidResponse")};
  }
  return decoder_.DeserializeMethodResult(*methodResult);
}

std::optional<base::Result<core::MethodResult>> ChunkedResponseHandlerBase::HandleResponse(
    const base::Context& ctx, base::http::StreamedResponse& response) {
  if (!Takes(response, contentType_)) return std::nullopt;
  // The derived context ends with the caller's and can also be cancelled with a cause by the
  // queue.
  auto [streamCtx, cancel] = base::WithCancelCause(ctx);
  StreamContext stream{streamCtx, cancel};
  return deserializer_->DeserializeChunks(stream,
                                          std::make_unique<BodyChunkQueue>(response, stream));
}

ChunkedResponseHandler::ChunkedResponseHandler(
    std::shared_ptr<ClientChunkDeserializer> deserializer)
    : ChunkedResponseHandlerBase(msg::StreamContentType, std::move(deserializer)) {}

CleanJsonChunkedResponseHandler::CleanJsonChunkedResponseHandler(
    std::shared_ptr<ClientChunkDeserializer> deserializer)
    : ChunkedResponseHandlerBase(msg::CleanStreamContentType, std::move(deserializer)) {}

}  // namespace peldor::dwixruntime::protocol::client
