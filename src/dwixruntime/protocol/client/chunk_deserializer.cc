#include "dwixruntime/protocol/client/chunk_deserializer.h"

#include <utility>

#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/client/response_error.h"
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

namespace msg = server::rpc::msg;

// Why the stream context ended, when that must reach the caller: a response error the reader
// stored, or a deadline. None for a plain cancellation.
base::Error EndingError(const base::Context& ctx) {
  base::Error cause = ctx.Cause();
  if (cause.As<ResponseErrorDefinition>() != nullptr) return cause;
  if (ctx.Err() == base::DeadlineExceeded) return ctx.Err();
  return {};
}

}  // namespace

base::Result<core::MethodResult> JsonChunkDeserializer::DeserializeChunks(
    StreamContext streamCtx, std::unique_ptr<ChunkQueue> queue) {
  base::Chan<core::MethodResult> results;
  core::MethodResult stream;
  stream.SetResponseStream(results);
  tasks_.Start([this, streamCtx = std::move(streamCtx), queue = std::move(queue), results] {
    // The owner's end cancels the stream, so the task never waits on a caller that has gone.
    base::DoneCallback onOwnerEnd =
        tasks_.Lifetime().OnDone([cancel = streamCtx.cancel] { cancel(base::Canceled); });
    run(streamCtx, *queue, results);
    onOwnerEnd.Stop();
    streamCtx.cancel(base::Canceled);
  });
  return {std::move(stream), {}};
}

void JsonChunkDeserializer::run(const StreamContext& streamCtx, ChunkQueue& queue,
                                const base::Chan<core::MethodResult>& results) const {
  const base::Context& ctx = streamCtx.ctx;
  // An error result waits for the caller, who reads until the stream is closed, or for the
  // owner's end.
  auto sendError = [&](const base::Error& err) {
    results.Send(tasks_.Lifetime(), ErrorResult(NewResponseHandlingError(err.Text())));
  };
  auto ended = [&] {
    if (base::Error err = EndingError(ctx)) sendError(err);
  };
  for (;;) {
    if (ctx.IsDone()) {
      ended();
      break;
    }
    std::optional<std::string> frame = queue.Next();
    if (!frame) {
      if (ctx.IsDone()) {
        ended();
        break;
      }
      // The body ended: an empty frame, which does not decode.
      frame.emplace();
    }
    auto [result, err] = decodeFrame(*frame);
    if (err) {
      sendError(err);
      break;
    }
    if (!result) break;
    if (ctx.IsDone() || !results.Send(ctx, std::move(*result))) {
      ended();
      break;
    }
  }
  results.Close();
}

base::Result<std::optional<core::MethodResult>> JsonChunkDeserializer::decodeFrame(
    const std::string& frame) const {
  auto [object, parseErr] = msg::DeSerializeJson(frame);
  if (parseErr) return {std::nullopt, parseErr};
  auto response = msg::GetJsonRpc20Response(std::move(object));
  if (!response) return {std::nullopt, NewResponseHandlingError(response.error().Message())};
  const auto* result = std::get_if<base::json::Value>(&response->ResultValue());
  if (result != nullptr && result->IsObject() && result->members().empty()) {
    log::Debug("Received terminal frame");
    return {std::nullopt, {}};
  }
  const base::json::Value* methodResult = nullptr;
  if (result != nullptr && result->IsObject()) {
    methodResult = result;
  } else if (result == nullptr && response->Error() != nullptr) {
    methodResult = response->Error();
  } else {
    return {std::nullopt, NewResponseError(bindings::INTERNAL_SERVER_ERROR_DEF(),
                                           "dwix.protocol.client.response.error.invalidChunk")};
  }
  auto [decoded, decodeErr] = decoder_.DeserializeMethodResult(*methodResult);
  if (decodeErr) return {std::nullopt, decodeErr};
  return {std::move(decoded), {}};
}

}  // namespace peldor::dwixruntime::protocol::client
