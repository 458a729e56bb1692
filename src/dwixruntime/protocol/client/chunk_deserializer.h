// The reading side of a streamed reply: a chunk queue hands the frames of the body over one at
// a time, and a chunk deserializer turns them into the results of a result stream.
//
// The stream context of one reply can be cancelled and can hold the error that ended it: the
// queue cancels it with a response error (response_error.h) as its cause when reading fails.
// Results go to the caller over a channel without buffering, so a slow caller slows the
// reading; the caller reads until the stream is closed, also after cancelling its call.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "base/sync/owned_tasks.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/serializers/method_result_deserializer.h"

namespace peldor::dwixruntime::protocol::client {

// The stream context of one reply and its cancel function.
struct StreamContext {
  base::Context ctx;
  base::CancelCauseFunc cancel;
};

class ChunkQueue {
 public:
  virtual ~ChunkQueue() = default;
  // The next frame, read when asked for; none once the stream has ended (the body ended, the
  // context ended, or reading failed, which the stream context then holds).
  virtual std::optional<std::string> Next() = 0;
};

class ClientChunkDeserializer {
 public:
  virtual ~ClientChunkDeserializer() = default;
  // A result stream fed from `queue` until its terminal frame, an error, the end of the body or
  // the end of the stream context; the stream is closed after its last result.
  virtual base::Result<core::MethodResult> DeserializeChunks(StreamContext streamCtx,
                                                             std::unique_ptr<ChunkQueue> queue) = 0;
};

// Decodes every frame as a JSON-RPC reply whose result the decoder reads; one task per stream.
class JsonChunkDeserializer final : public ClientChunkDeserializer {
 public:
  // `decoder` must outlive the deserializer.
  explicit JsonChunkDeserializer(const data::serializers::MethodResultDeserializer& decoder)
      : decoder_(decoder) {}

  base::Result<core::MethodResult> DeserializeChunks(StreamContext streamCtx,
                                                     std::unique_ptr<ChunkQueue> queue) override;

 private:
  // Feeds `results` until the stream ends, then closes it.
  void run(const StreamContext& streamCtx, ChunkQueue& queue,
           const base::Chan<core::MethodResult>& results) const;
  // The result one frame gives, the end of the stream (none, no error), or the frame's error.
  base::Result<std::optional<core::MethodResult>> decodeFrame(const std::string& frame) const;

  const data::serializers::MethodResultDeserializer& decoder_;
  base::OwnedTasks tasks_;
};

}  // namespace peldor::dwixruntime::protocol::client
