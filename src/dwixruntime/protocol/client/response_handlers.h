// The response handlers of the JSON-RPC client, tried in order on each reply: each takes a reply
// whose Content-Type values include its content type exactly, and turns it into the call's
// result. The regular handler reads a plain reply (within a byte cap); the two chunked handlers
// read a framed stream, one with the dwix value decoder, one with the plain JSON decoder.
//
// Handlers are set up before the protocol serves and then only read; each call's response
// belongs to that call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/sync/context.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/serializers/method_result_deserializer.h"
#include "dwixruntime/protocol/client/chunk_deserializer.h"

namespace peldor::dwixruntime::protocol::client {

// The bytes of a plain reply body read at most, unless the protocol is set otherwise.
inline constexpr int64_t kDefaultMaxResponseBytes = int64_t{64} << 20;

class ClientResponseHandler {
 public:
  virtual ~ClientResponseHandler() = default;
  // None when the handler does not take the response; else the call's result or the handler's
  // error. A handler that takes the response takes over its body and closes it when done.
  virtual std::optional<base::Result<core::MethodResult>> HandleResponse(
      const base::Context& ctx, base::http::StreamedResponse& response) = 0;
};

class ClientChunkedResponseHandler : public ClientResponseHandler {
 public:
  virtual void SetClientChunkDeserializer(std::shared_ptr<ClientChunkDeserializer> d) = 0;
};

class RegularResponseHandler final : public ClientResponseHandler {
 public:
  // `decoder` must outlive the handler.
  explicit RegularResponseHandler(const data::serializers::MethodResultDeserializer& decoder)
      : decoder_(decoder) {}

  std::optional<base::Result<core::MethodResult>> HandleResponse(
      const base::Context& ctx, base::http::StreamedResponse& response) override;
  // A larger body fails the call; 0 or less for no cap.
  void SetMaxResponseBytes(int64_t maxBytes) { maxResponseBytes_ = maxBytes; }

 private:
  const data::serializers::MethodResultDeserializer& decoder_;
  int64_t maxResponseBytes_ = kDefaultMaxResponseBytes;
};

// Takes replies of `contentType`; its chunk deserializer makes the result stream.
class ChunkedResponseHandlerBase : public ClientChunkedResponseHandler {
 public:
  ChunkedResponseHandlerBase(std::string_view contentType,
                             std::shared_ptr<ClientChunkDeserializer> deserializer)
      : contentType_(contentType), deserializer_(std::move(deserializer)) {}

  std::optional<base::Result<core::MethodResult>> HandleResponse(
      const base::Context& ctx, base::http::StreamedResponse& response) override;
  void SetClientChunkDeserializer(std::shared_ptr<ClientChunkDeserializer> d) override {
    deserializer_ = std::move(d);
  }

 private:
  std::string_view contentType_;
  std::shared_ptr<ClientChunkDeserializer> deserializer_;
};

// "application/vnd.tuvora.dwix.stream.json" with the dwix JSON-RPC decoder.
class ChunkedResponseHandler final : public ChunkedResponseHandlerBase {
 public:
  explicit ChunkedResponseHandler(std::shared_ptr<ClientChunkDeserializer> deserializer);
};

// "application/vnd.tuvora.dwix.clean.stream.json" with the plain JSON decoder.
class CleanJsonChunkedResponseHandler final : public ChunkedResponseHandlerBase {
 public:
  explicit CleanJsonChunkedResponseHandler(std::shared_ptr<ClientChunkDeserializer> deserializer);
};

}  // namespace peldor::dwixruntime::protocol::client
